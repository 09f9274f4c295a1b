<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>AudioDialog</name>
    <message>
        <source>Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S&amp;ound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Microphone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Microphone level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Speaker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Ring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Echo cancellation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Noise suppression</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatic &amp;gain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>O&amp;K</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;ancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound card</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No audio (calls stay silent)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio files (plays %1, records into %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (not found: the default device is used)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No sound device could play the ring tone. Check that a speaker or headset is connected, or choose another device.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CAddNewContact</name>
    <message>
        <source>Contacts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phone N&amp;umber</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Call</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S&amp;ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;ancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CCallLogDlg</name>
    <message>
        <source>Call Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;lear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Call</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Sms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;ancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CCorvaneDlg1</name>
    <message>
        <source>Duration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Star</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as contact</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the number as a contact</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call the number, or hang up during a call (Enter in the number box)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete last digit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete the last character of the number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Volume 100 %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speaker volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call Phones</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Corvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contact</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the contacts (Ctrl+K)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the call log (Ctrl+L)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tools: the account settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in again (Ctrl+R)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write an SMS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ineternet error !!!
Exiting app.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Dialer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Sign Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;onnection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Reconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Contact</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;IVR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Add New</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Contacts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call &amp;Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S&amp;MS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Se&amp;tting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A&amp;udio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Silence the microphone during a call (Ctrl+M)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Call</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Volume %1 %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The softphone for the prepaid calling service of %1.

Licence: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hang up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Muted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to recieve the call?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low balance</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CSmsDialog</name>
    <message>
        <source>SMS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;To</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numbers, separated by commas</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pick a recipient from the contacts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pick a recipient</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Button1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A letter or digit takes one character of the room, a space or sign three and a letter outside ASCII six, as the SMS service is sent them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;ancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This SMS does not fit in one request: it is 1 character too long. Shorten the message or send it to fewer recipients.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>This SMS does not fit in one request: it is %n characters too long. Shorten the message or send it to fewer recipients.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>1 character left</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n characters left</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>1 character too many</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n characters too many</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ConnectionPanel</name>
    <message>
        <source>not known</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>relay %1, TCP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>relay %1, UDP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>relay %1, UDP (test channel)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>channel %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 in %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no answer: voice goes over the registration channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>offline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>online</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>signing in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Portal answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Media channel test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep-alive period</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last acknowledgement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 ago</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frames sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frames received</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lost frames received</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Receive queue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 frames (%2 ms)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clock drift</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 ppm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not known yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frames dropped / stretched</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CorvaneSetting</name>
    <message>
        <source>Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;OpCode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;User Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;CallerId</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Reset</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>IncomingCallController</name>
    <message>
        <source>Incoming call</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reject</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missed call</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QGuiApplication</name>
    <message>
        <source>QT_LAYOUT_DIRECTION</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecordModels</name>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Duration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cost</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ShownTexts</name>
    <message>
        <source>Uninitialized</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initializing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authenticating</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Internet error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auth server not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operator code not set !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Operator code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account not complete\nChange account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VPN not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio codec not supported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio server not found\nPlease re-install dialer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registering</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unregistered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ringing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incoming Call</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incoming Ringing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incoming Coneected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VPN Busy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call disconnected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incoming call</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call ended</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid username/pwd\nChange Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insufficient balance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep alive Timeout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Media error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forbidden 403</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Callee not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Service unavailable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No reply from SIP Switch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS Sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS not sent: sign in first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS not sent: no SMS service is set up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS not sent: too many recipients for one message; send to fewer at a time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS not sent: no answer from the SMS service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS not sent: the SMS service&apos;s answer did not say it was sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Request Queue overflowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error adding tcp socket</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please complete all the information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no such contact</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name is longer than 15 characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number is longer than 15 characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconnecting in %n s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Duration %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS not sent: the SMS service answered with error code %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMS not sent: the text is too long. It may be %n characters long, where a character other than a letter, a digit or - . _ ~ counts three</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Balance : %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrayPresence</name>
    <message>
        <source>&amp;Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call &amp;log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Reconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
