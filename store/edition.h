// Edition settings: the values fixed when the dialer is built for its operator.
//
// Other editions differ only in these constants. The portal host and key are the defaults
// of the [portal] settings (DialerSettings); the operator code replaces whatever operator
// code the stored account holds when the dialer signs in.
//
// Threads: constants, any thread.
#pragma once

#include <cstdint>

struct RgbColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  // The colour as one 0x00BBGGRR value, for interfaces that take a packed colour.
  constexpr uint32_t Packed() const {
    return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 |
           static_cast<uint32_t>(blue) << 16;
  }
};

inline constexpr int EditionOperatorCode = 2010;
inline constexpr RgbColour ThemeColour{158, 211, 121};

// The operator whose subscribers this edition serves, as the about box names it.
inline constexpr char kEditionOperatorName[] = "Corvane Telecom";
// The licence, as the about box states it.
inline constexpr char kEditionLicence[] =
    "GNU General Public License, version 3 or (at your option) any later version";

// The provisioning portal of this edition's operator and the key its replies are scrambled with.
inline constexpr char kEditionPortalHost[] = "portal.corvane.net";
inline constexpr char kEditionPortalKey[] = "J27M";
