// The texts of the status lines: four ':'-separated tables and two labels, exactly as the
// front ends hand them to the agent. An entry ending in '#' is a state still under way; the
// window removes every '#' before it shows the line. "\n" is a backslash and an n, as stored.
#pragma once

inline constexpr char kSessionStateTexts[] =
    "Uninitialized:Initializing#:Authenticating#:Authenticating#:Connecting#";
inline constexpr char kSessionErrorTexts[] =
    ":Internet error:Auth server not found:Operator code not set !:Invalid Operator code:Account "
    "not complete\\nChange account:Operation cancelled:VPN not found:Custom message:Audio codec "
    "not supported:Audio server not found\\nPlease re-install dialer";
inline constexpr char kCallStateTexts[] =
    ":Registering#:Registered:Unregistered:Calling#:Ringing#:Connected:Call Progress#:Incoming "
    "Call#:Incoming Ringing#:Incoming Coneected#:";
inline constexpr char kCallEndTexts[] =
    ":VPN Busy:Call cancelled:Call disconnected:Incoming call:Call ended:Invalid username:Invalid "
    "username/pwd\\nChange Settings:Insufficient balance:Unknown error:Keep alive Timeout:Media "
    "error:Forbidden 403:Callee not found:Service unavailable:No reply from SIP Switch";
inline constexpr char kBalanceLabel[] = "Balance";
inline constexpr char kDurationLabel[] = "Duration";
