#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// The few services of the operating system that the windows call directly.
namespace os {

// Attribute word of a folder entry.
enum Attribute : std::uint32_t {
    ReadOnly = 1,
    Hidden = 2,
    System = 4,
    VolumeLabel = 8,
    Directory = 16,
    Archive = 32,
};

struct Entry {
    QString name;
    std::uint32_t attributes = 0;
};

// The attribute word of an entry: directory 16; read-only 1 when the user may not write it;
// hidden 2 for names that begin with a dot, except "." and "..". No system or archive flag.
std::uint32_t attributeWord(bool directory, bool writable, const QString& name);

// Full path of the current directory, without a trailing separator, read afresh.
QString currentDirectory();
// Throws EInOutError when the directory cannot be changed.
void setCurrentDirectory(const QString& path);

// Joins path pieces with the native separator.
QString join(const QString& folder, const QString& name);

// The path as it exists on disk: each piece that does not exist as written is looked up among
// its folder's entries without regard to case (Unicode case folding). Pieces that cannot be
// found stay as written. Relative paths resolve against the current directory and stay relative.
QString resolve(const QString& path);

// True only for an existing regular file, names matched without regard to case: a folder, a
// pipe or a device is absent, since reading one could wait for good.
bool fileExists(const QString& path);
// The same for a path exactly as written, such as one that resolve() returned.
bool isFileAsWritten(const QString& path);
// True for an existing folder, names matched without regard to case.
bool folderExists(const QString& path);
// Whether this user may write the file or folder as written: its rights allow it and its file
// system is not mounted read-only.
bool isWritable(const QString& path);

// True for a name that a folder can have on the file systems tests are copied between: not
// empty, no character of <>:"/\|? * or below a blank, no blank or dot at its end, and none of
// the reserved device names (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, also with an
// extension) in any letter case. "." and ".." are no names of a folder of their own.
bool isPortableName(const QString& name);

// Makes one folder; throws EInOutError when it exists already or cannot be made.
void makeFolder(const QString& path);

// Every entry of a folder, "." and ".." included, in the file system's order. A folder that
// cannot be read yields no entry.
std::vector<Entry> listFolder(const QString& folder);

// Whether a file system of this type (the magic number statfs reports) lives on another
// machine: NFS, SMB/CIFS, or a FUSE file system such as sshfs.
bool isNetworkFileSystemType(std::int64_t type);
// Whether the file or folder (or, for a path that does not exist, its folder) lies on such a
// file system; false when that cannot be told.
bool onNetworkFileSystem(const QString& path);

// Opens a file or folder in the program the desktop associates with it, in a process of its
// own; neither waits nor looks at the result.
void shellOpen(const QString& path);

// Replaces what shellOpen does (tests record the paths instead); returns the previous one.
using ShellOpener = std::function<void(const QString& path)>;
ShellOpener setShellOpener(ShellOpener opener);

}  // namespace os
