#pragma once

#include "features/chat/records/chat_media.h"

#include <QString>
#include <optional>

namespace ravolin {

// How the app treats a file by its name alone: the extension, the MIME type sent with
// an attachment, whether the name belongs to a program, script or web page (neither sent
// nor opened), the cleaned display name of a picked file and the name a received
// attachment is stored under. Pure functions: they read no disk.

// The last extension in lower case, without its dot; empty when there is none. Blanks
// and dots at the end do not count, and a dot at the very start does (".bashrc").
QString fileExtensionOf(const QString& name);

// Whether ext (lower case, without the dot) has a row in the MIME table.
bool hasKnownMimeType(const QString& ext);

// The type of the name's extension from the MIME table; "application/octet-stream" for
// anything else, also for an extension holding characters beyond ASCII.
QString mimeTypeForFileName(const QString& name);

// Whether the name's last extension is one of programs, scripts and web pages.
bool isBlockedFileName(const QString& name);

// Whether a file of this name is neither sent nor opened: its name as it came, or as
// cleaned by sanitizeFileName (keeping leading dots), is blocked. Hidden characters
// therefore never hide an extension ("script.js" + a zero-width space, "." + one + "exe").
bool isRefusedFileName(const QString& name);

// The display name of a picked file: without control, format and line-separator
// characters, separators replaced by "_", trimmed, without dots at the end (and, unless
// keepLeadingDots, at the start), at most 255 code points keeping a short extension.
// None when nothing but dots is left.
std::optional<QString> sanitizeFileName(const QString& name, bool keepLeadingDots = false);

// The name a received attachment is stored under inside its own folder: a file keeps
// the last component of its sent name (without control characters, at most 200 UTF-8
// bytes); everything else, and a file without a usable name, is stored as its safe id
// with the extension of its kind. Never empty, never "." or "..", never a separator.
QString receivedFileName(const ChatMedia& media);

// name unchanged when its UTF-8 form has at most 200 bytes; otherwise its stem is cut
// by whole code points, keeping an extension of up to 20 bytes.
QString capFileNameBytes(const QString& name);

// id with every character other than A-Z, a-z, 0-9, "_" and "-" replaced by "_"; "_"
// for an empty id. Names the folder of a received attachment.
QString safeFolderName(const QString& id);

} // namespace ravolin
