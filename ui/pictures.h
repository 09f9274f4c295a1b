// The window's pictures: our SVG drawings in the resource file, named by their picture
// numbers (168 the call button while idle, 175 while a call is up, 156 the key "1", ...).
//
// PictureIcon draws the drawing from its vectors at whatever size and device pixel ratio it is
// asked for, so a picture is as sharp at scale 1.5 or 2 as at 1. SetPicture puts one on a
// button, records its number in the button's "picture" property and the button's kind in its
// "look" property (the style sheet of widgets/look.h draws the button's one frame from it), and
// keeps the picture filling the button as the window grows or shrinks: the layout sizes the
// button (from its minimum size and its share of the room; the picture asks for nothing), so the
// keys keep one size through every re-layout, the focused key too.
//
// Threads: the user-interface thread.
#pragma once

#include <QIcon>
#include <QSize>

class QAbstractButton;

inline constexpr int kCallPicture = 168;
inline constexpr int kHangUpPicture = 175;
inline constexpr int kSaveContactPicture = 167;
inline constexpr int kDeleteLastPicture = 169;
inline constexpr int kAboutPicture = 148;
inline constexpr int kContactsPicture = 153;
inline constexpr int kCallLogPicture = 152;
inline constexpr int kToolsPicture = 155;
inline constexpr int kReconnectPicture = 176;
inline constexpr int kSmsPicture = 179;
// The keypad's pictures: "1", "2", "3" to "8" in order, "9", "0", "*" and "#".
inline constexpr int kKey1Picture = 156;
inline constexpr int kKey2Picture = 159;
inline constexpr int kKey3Picture = 160;
inline constexpr int kKey9Picture = 166;
inline constexpr int kKey0Picture = 158;
inline constexpr int kKeyStarPicture = 170;
inline constexpr int kKeyHashPicture = 157;
// What a pictured button keeps around its picture: the style sheet's widest border (a focused
// key's) and padding, on both sides, and the pressed look's shift.
inline constexpr QSize kPictureFrame{10, 10};

// Registers the resource file (pictures, icon, ring tone) of the window's library; safe to
// call more than once.
void LoadWindowResources();

QIcon PictureIcon(int number);
void SetPicture(QAbstractButton& button, int number);
