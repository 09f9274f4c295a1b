// The window's pictures: our SVG drawings in the resource file, named by their picture
// numbers (168 the call button while idle, 175 while a call is up, 156 the key "1", ...).
//
// SetPicture renders the drawing at the button's size, so the pictures stay sharp at any
// DPI, and records the number in the button's "picture" property.
//
// Threads: the user-interface thread.
#pragma once

#include <QIcon>
#include <QSize>

class QAbstractButton;

inline constexpr int kCallPicture = 168;
inline constexpr int kHangUpPicture = 175;

// Registers the resource file (pictures, icon, ring tone) of the window's library; safe to
// call more than once.
void LoadWindowResources();

QIcon PictureIcon(int number, const QSize& size);
void SetPicture(QAbstractButton& button, int number);
