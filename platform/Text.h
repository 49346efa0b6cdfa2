// Paths as bytes, text as shown, and the translation table.
//
// Paths are byte strings (`Path`): Linux file names are bytes, and a name that is not valid
// UTF-8 must still be found, kept and handed to the editor exactly. QString is used only for
// what is shown.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace platform {

using Path = std::string;

// The bytes of a path as shown text. Bytes that are not UTF-8 are carried as lone surrogates
// (U+DC80..U+DCFF), so the text leads back to exactly the same bytes through fromDisplay().
QString toDisplay(const Path& path);
// Text typed or chosen in a Qt widget, or made by toDisplay(), as path bytes.
Path fromDisplay(const QString& text);

// Looks a user-facing English text up in the translation table. An untranslated key comes
// back unchanged; the empty key gives the empty string.
QString localized(const char* key);
QString localized(const QString& key);
// A text about a number of things ("%n pages", marked with QT_TRANSLATE_N_NOOP): the
// translation in the plural form the language uses for `count`, each "%n" the number.
QString localized(const char* key, int count);
// Installs the translation for the system language from the data folder, if there is one.
void loadTranslations();

// Fills each "%@" of a format with the next argument, in one pass: an argument that itself
// contains "%@" is never expanded again.
QString format(const QString& fmt, const QStringList& args);

// Text as XML character data or a double-quoted attribute value: markup characters and the
// white space an attribute would fold become references.
std::string xmlEscaped(const std::string& text);

} // namespace platform
