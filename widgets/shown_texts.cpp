/*
 * Turns an English status, error or message text into the text to show, by looking the text itself
 * up as the translation key. ShownText first tries the whole text as a key; if the lookup gives
 * back the same English, it tries the patterns, which pull out a number or code and put it into a
 * translated template. A text that neither step changes comes back as given. The table of fixed
 * texts is not read at run time: it only lets lupdate collect the keys, so a new fixed text needs
 * an entry there, spelled exactly as it is reported.
 */
#include "widgets/shown_texts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <array>
#include <vector>

namespace {

// Must stay equal to the literal "ShownTexts" in the macros: lupdate files the entries under that
// literal, while lookups at run time use this constant. If the two differ, lookups miss and the
// English is shown.
constexpr char kContext[] = "ShownTexts";

// Every fixed text the agent and the stores give to be shown, for lupdate; "\\n" is a backslash and
// an n, as the tables store it. The entries of states under way are here without their '#'.
[[maybe_unused]] constexpr std::array kFixedTexts = {
    // the session's states
    QT_TRANSLATE_NOOP("ShownTexts", "Uninitialized"),
    QT_TRANSLATE_NOOP("ShownTexts", "Initializing"),
    QT_TRANSLATE_NOOP("ShownTexts", "Authenticating"),
    QT_TRANSLATE_NOOP("ShownTexts", "Connecting"),
    // the session's errors
    QT_TRANSLATE_NOOP("ShownTexts", "Internet error"),
    QT_TRANSLATE_NOOP("ShownTexts", "Auth server not found"),
    QT_TRANSLATE_NOOP("ShownTexts", "Operator code not set !"),
    QT_TRANSLATE_NOOP("ShownTexts", "Invalid Operator code"),
    QT_TRANSLATE_NOOP("ShownTexts", "Account not complete\\nChange account"),
    QT_TRANSLATE_NOOP("ShownTexts", "Operation cancelled"),
    QT_TRANSLATE_NOOP("ShownTexts", "VPN not found"),
    QT_TRANSLATE_NOOP("ShownTexts", "Audio codec not supported"),
    QT_TRANSLATE_NOOP("ShownTexts", "Audio server not found\\nPlease re-install dialer"),
    // the call's states
    QT_TRANSLATE_NOOP("ShownTexts", "Registering"),
    QT_TRANSLATE_NOOP("ShownTexts", "Registered"),
    QT_TRANSLATE_NOOP("ShownTexts", "Unregistered"),
    QT_TRANSLATE_NOOP("ShownTexts", "Calling"),
    QT_TRANSLATE_NOOP("ShownTexts", "Ringing"),
    QT_TRANSLATE_NOOP("ShownTexts", "Connected"),
    QT_TRANSLATE_NOOP("ShownTexts", "Call Progress"),
    QT_TRANSLATE_NOOP("ShownTexts", "Incoming Call"),
    QT_TRANSLATE_NOOP("ShownTexts", "Incoming Ringing"),
    QT_TRANSLATE_NOOP("ShownTexts", "Incoming Coneected"),
    // why a call ended
    QT_TRANSLATE_NOOP("ShownTexts", "VPN Busy"),
    QT_TRANSLATE_NOOP("ShownTexts", "Call cancelled"),
    QT_TRANSLATE_NOOP("ShownTexts", "Call disconnected"),
    QT_TRANSLATE_NOOP("ShownTexts", "Incoming call"),
    QT_TRANSLATE_NOOP("ShownTexts", "Call ended"),
    QT_TRANSLATE_NOOP("ShownTexts", "Invalid username"),
    QT_TRANSLATE_NOOP("ShownTexts", "Invalid username/pwd\\nChange Settings"),
    QT_TRANSLATE_NOOP("ShownTexts", "Insufficient balance"),
    QT_TRANSLATE_NOOP("ShownTexts", "Unknown error"),
    QT_TRANSLATE_NOOP("ShownTexts", "Keep alive Timeout"),
    QT_TRANSLATE_NOOP("ShownTexts", "Media error"),
    QT_TRANSLATE_NOOP("ShownTexts", "Forbidden 403"),
    QT_TRANSLATE_NOOP("ShownTexts", "Callee not found"),
    QT_TRANSLATE_NOOP("ShownTexts", "Service unavailable"),
    QT_TRANSLATE_NOOP("ShownTexts", "No reply from SIP Switch"),
    // messages
    QT_TRANSLATE_NOOP("ShownTexts", "SMS Sent"),
    QT_TRANSLATE_NOOP("ShownTexts", "SMS not sent: sign in first"),
    QT_TRANSLATE_NOOP("ShownTexts", "SMS not sent: no SMS service is set up"),
    QT_TRANSLATE_NOOP("ShownTexts",
                      "SMS not sent: too many recipients for one message; send to fewer at a time"),
    QT_TRANSLATE_NOOP("ShownTexts", "SMS not sent: no answer from the SMS service"),
    QT_TRANSLATE_NOOP("ShownTexts",
                      "SMS not sent: the SMS service's answer did not say it was sent"),
    QT_TRANSLATE_NOOP("ShownTexts", "Request Queue overflowed"),
    QT_TRANSLATE_NOOP("ShownTexts", "Error adding tcp socket"),
    // the address book's
    QT_TRANSLATE_NOOP("ShownTexts", "Please complete all the information"),
    QT_TRANSLATE_NOOP("ShownTexts", "There is no such contact"),
    QT_TRANSLATE_NOOP("ShownTexts",
                      "The name is too long: at most 15 letters of A–Z, fewer for other letters"),
    QT_TRANSLATE_NOOP(
        "ShownTexts",
        "The number is too long: at most 15 digits or letters of A–Z, fewer for other characters"),
    // the links of later starts
    QT_TRANSLATE_NOOP("ShownTexts", "The link holds a control character; it is not dialled"),
};

// Without a translation Qt returns the source text itself, which ShownText relies on to tell a
// miss. A count of 0 or more picks the plural form and replaces %n, even in an untranslated text;
// the default -1 leaves %n alone.
QString Translate(const char* text, int count = -1) {
  return QCoreApplication::translate(kContext, text, nullptr, count);
}

// Texts that carry a number or a code: the pattern of the English, and the translated text with
// %n (a count, plural forms) or %1, %2 (the values, as they came) in their places.
struct Pattern {
  // A regular expression anchored at both ends, so a longer text that merely contains the phrase
  // is not taken. Its capturing groups must stand in the order of %1 and %2; a group needed only
  // for structure is written (?:...), as for the optional seconds of the duration, so that it
  // isn't counted as a value.
  const char* english;
  // The key for the lookup. With its places filled it must read like the reported English, since
  // that is what appears when no translation is loaded.
  const char* source;
  // True needs digits in group 1, which become the count for %n. False inserts the captures as
  // strings, so a duration of "00:42" keeps its leading zeros.
  bool counted;
};
const Pattern kPatterns[] = {
    {R"(^Reconnecting in (\d+) s$)", QT_TRANSLATE_N_NOOP("ShownTexts", "Reconnecting in %n s"),
     true},
    {R"(^Duration (\d\d+:\d\d(?::\d\d)?)$)", QT_TRANSLATE_NOOP("ShownTexts", "Duration %1"), false},
    {R"(^Balance : (.*)$)", QT_TRANSLATE_NOOP("ShownTexts", "Balance : %1"), false},
    {R"(^The link's number has (\d+) characters; at most (\d+) can be dialled$)",
     QT_TRANSLATE_NOOP("ShownTexts",
                       "The link's number has %1 characters; at most %2 can be dialled"),
     false},
    {R"(^SMS not sent: the SMS service answered with error code (.*)$)",
     QT_TRANSLATE_NOOP("ShownTexts", "SMS not sent: the SMS service answered with error code %1"),
     false},
    {R"(^SMS not sent: the text is too long\. It may be (\d+) characters long, where a character )"
     R"(other than a letter, a digit or - \. _ ~ counts three$)",
     QT_TRANSLATE_N_NOOP(
         "ShownTexts",
         "SMS not sent: the text is too long. It may be %n characters long, where a "
         "character other than a letter, a digit or - . _ ~ counts three"),
     true},
};

}  // namespace

QString ShownText(const std::string& text) {
  // Has to come before back(), which is undefined on an empty string. It also ends the recursion
  // below for a lone space: " " becomes "" and then " " again.
  if (text.empty()) return {};
  // An incoming call's status line is its entry and one space.
  if (text.back() == ' ') return ShownText(text.substr(0, text.size() - 1)) + QLatin1Char(' ');
  const QByteArray english = QByteArray::fromStdString(text);
  const QString exact = Translate(english.constData());
  // A difference means a translation was found. One that is spelled like the English falls
  // through, matches no pattern and is returned unchanged at the end.
  if (exact != QString::fromUtf8(english)) return exact;
  const QString given = QString::fromStdString(text);
  // Compiled once, on the first call that gets this far, and kept in the order of kPatterns,
  // because the loop below pairs the two by index.
  static const std::vector<QRegularExpression> compiled = [] {
    std::vector<QRegularExpression> expressions;
    for (const Pattern& pattern : kPatterns) {
      expressions.emplace_back(QString::fromLatin1(pattern.english));
    }
    return expressions;
  }();
  for (std::size_t i = 0; i < compiled.size(); ++i) {
    const Pattern& pattern = kPatterns[i];
    const QRegularExpressionMatch match = compiled[i].match(given);
    if (!match.hasMatch()) continue;
    // For "Reconnecting in 5 s" group 1 is "5", so the plural form for 5 is chosen and %n becomes
    // 5.
    if (pattern.counted) return Translate(pattern.source, match.captured(1).toInt());
    // The values go in at once, so a value holding "%2" stays as it came.
    const QString shown = Translate(pattern.source);
    // The last captured index tells how many values the pattern holds: 2 for the link's length and
    // its limit, 1 for the others that get here. "Duration 01:02:03" has the single value
    // "01:02:03".
    return match.lastCapturedIndex() == 2 ? shown.arg(match.captured(1), match.captured(2))
                                          : shown.arg(match.captured(1));
  }
  return given;
}
