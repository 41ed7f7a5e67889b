/*
 * Reads the settings file into a Settings value and rewrites single settings in it. Both ways go
 * through parseText, which keeps the bytes of each line beside their parsed form. Reading passes
 * the lines in order to problemOf, which looks a setting up in the table of known ones and lets
 * its function check and store the value; refusals are gathered into one error text and reading
 * goes on. Writing alters or inserts lines among the kept bytes, joins them and saves the whole
 * file. Reading reports trouble in its result, writing throws.
 */
#include "store/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <map>
#include <vector>

#include "platform_core/error.h"
#include "store/layout.h"

using namespace Qt::StringLiterals;

namespace store {
namespace {

// --- the settings this program knows -------------------------------------------------------

// Takes a setting's value; says what is wrong with it, or nothing when it was taken.
using TakeValue = QString (*)(const QString& value, Settings& settings);

// One row of the table of known settings. A new setting needs a member in Settings and a row here;
// until then its line is reported as unknown.
struct KnownSetting {
    QString section;
    QString key;
    TakeValue take;
};

// A setting whose whole value is its text.
template <QString Settings::*member>
QString takeText(const QString& value, Settings& settings) {
    // Any text is taken, an empty one too, so "server =" counts as given and leaves the member
    // empty.
    settings.*member = value;
    return QString();
}

// Takes a whole number from `least` to kMost, both included: with a least of 2, "2" and "600" pass
// while "1", "601" and "5s" are refused. The target changes only on success, so a refused line
// leaves the default in place.
QString seconds(const QString& value, int least, int& target) {
    constexpr int kMost = 600;
    bool number = false;
    const int parsed = value.toInt(&number);
    if (!number || parsed < least || parsed > kMost)
        return u"нужно целое число секунд от %1 до %2"_s.arg(least).arg(kMost);
    target = parsed;
    return QString();
}

// libpq waits at least two seconds for a connection whatever it is told.
constexpr int kLeastConnectTimeout = 2;

// The lambdas capture nothing, as they must to convert to the plain function pointer TakeValue;
// what they change reaches them through the Settings argument.
const std::vector<KnownSetting>& knownSettings() {
    static const std::vector<KnownSetting> settings = {
        {u"results"_s, u"server"_s, takeText<&Settings::resultServer>},
        {u"results"_s, u"teacher"_s, takeText<&Settings::teacherRole>},
        {u"results"_s, u"connect_timeout"_s,
         [](const QString& value, Settings& s) {
             return seconds(value, kLeastConnectTimeout, s.connectTimeout);
         }},
        {u"results"_s, u"statement_timeout"_s,
         [](const QString& value, Settings& s) { return seconds(value, 1, s.statementTimeout); }},
        {u"results"_s, u"pc_connections"_s,
         [](const QString& value, Settings& s) {
             bool number = false;
             const int parsed = value.toInt(&number);
             if (!number || parsed < 1 || parsed > 100) return u"нужно целое число от 1 до 100"_s;
             s.pcConnections = parsed;
             return QString();
         }},
        {u"access"_s, u"teacher_password"_s, takeText<&Settings::teacherPassword>},
        {u"view"_s, u"contrast"_s,
         [](const QString& value, Settings& s) {
             // The comparison is exact, so "High" is refused.
             if (value != u"high"_s && value != u"normal"_s) return u"нужно high или normal"_s;
             s.highContrast = value == u"high"_s;
             return QString();
         }},
    };
    return settings;
}

// Names match with regard to case. The pointer leads into the static list, which is never changed,
// so it stays valid while the program runs.
const KnownSetting* findSetting(const QString& section, const QString& key) {
    for (const KnownSetting& setting : knownSettings())
        if (setting.section == section && setting.key == key) return &setting;
    return nullptr;
}

// --- the file's lines ----------------------------------------------------------------------

struct IniLine {
    enum class Kind { Blank, Comment, Section, Setting, Malformed };
    Kind kind = Kind::Blank;
    QString section;  // the section the line is in; a section line's own name
    QString key;
    QString value;
    // Counted from the start of the line; writeSetting keeps the bytes before it and replaces
    // those after.
    qsizetype valueStart = 0;  // where the value begins in the line's bytes
};

// The section is the one in force before this line. It is copied into the result, and only a
// section line replaces it.
IniLine parseLine(const QByteArray& bytes, const QString& section) {
    static const QRegularExpression sectionLine(u"^\\s*\\[\\s*([A-Za-z0-9_]+)\\s*\\]\\s*$"_s);
    static const QRegularExpression settingLine(u"^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*"_s);
    const QString text = QString::fromUtf8(bytes);
    const QString trimmed = text.trimmed();
    IniLine line;
    line.section = section;
    if (trimmed.isEmpty()) return line;
    if (trimmed.startsWith(u';') || trimmed.startsWith(u'#')) {
        line.kind = IniLine::Kind::Comment;
    } else if (const auto match = sectionLine.match(text); match.hasMatch()) {
        line.kind = IniLine::Kind::Section;
        line.section = match.captured(1);
    } else if (const auto setting = settingLine.match(text); setting.hasMatch()) {
        line.kind = IniLine::Kind::Setting;
        line.key = setting.captured(1);
        // Only ASCII precedes the value, so its characters are its bytes.
        line.valueStart = setting.capturedEnd();
        // For "connect_timeout = 10" the value starts at 18 and is "10". Trimming also drops the
        // carriage return of a file with Windows line ends.
        line.value = text.mid(line.valueStart).trimmed();
    } else {
        line.kind = IniLine::Kind::Malformed;
    }
    return line;
}

// The file's lines as bytes, each with its own ending removed but a carriage return kept, so
// that lines not changed are written back exactly.
struct IniText {
    // Both lists have the same length and order after parseText, so an index found in one is used
    // in the other. writeSetting changes only the bytes and then saves, without looking at the
    // parsed lines again.
    std::vector<QByteArray> bytes;
    std::vector<IniLine> lines;
};

IniText parseText(QByteArray contents) {
    // With the mark left in, the first line would match neither pattern and count as malformed.
    if (contents.startsWith("\xEF\xBB\xBF")) contents.remove(0, 3);
    IniText text;
    if (contents.isEmpty()) return text;
    for (const QByteArray& bytes : contents.split('\n')) text.bytes.push_back(bytes);
    // "a\nb\n" splits into "a", "b" and an empty piece, which is no line of the file. Without the
    // last line break there is no such piece and "b" stays last.
    if (text.bytes.back().isEmpty()) text.bytes.pop_back();  // the last line's ending
    QString section;
    for (const QByteArray& bytes : text.bytes) {
        text.lines.push_back(parseLine(bytes, section));
        // Carries the section on to the next line; settings above the first section line have an
        // empty one.
        section = text.lines.back().section;
    }
    return text;
}

// Checks one line and, when it is right, stores its value in the settings. `seen` must be the same
// map for the whole file, as it holds the line number at which each setting first stood.
QString problemOf(const IniLine& line, int number, std::map<QString, int>& seen,
                  Settings& settings) {
    using Kind = IniLine::Kind;
    if (line.kind == Kind::Malformed)
        return u"строка %1 не является ни разделом, ни параметром"_s.arg(number);
    // A section line is not checked: an unknown section is noticed only through the settings in
    // it.
    if (line.kind != Kind::Setting) return QString();
    const QString name = line.section + u'/' + line.key;
    const KnownSetting* setting = findSetting(line.section, line.key);
    if (!setting) return u"строка %1: неизвестный параметр «%2»"_s.arg(number).arg(name);
    if (const auto first = seen.find(name); first != seen.end())
        return u"строка %1: параметр «%2» уже задан в строке %3"_s.arg(number).arg(name).arg(
            first->second);
    // Noted before the value is checked, so a first line with a wrong value still claims the name
    // and a later line for it is reported as a repeat.
    seen.emplace(name, number);
    if (const QString wrong = setting->take(line.value, settings); !wrong.isEmpty())
        return u"строка %1: «%2»: %3"_s.arg(number).arg(name, wrong);
    return QString();
}

// --- writing -------------------------------------------------------------------------------

// The file itself, also when the data root holds a link to it.
QString filePath() {
    const QString path = os::resolve(settingsPath());
    // The canonical path is empty while the file does not exist; the plain path is then where it
    // will be created.
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.isEmpty() ? path : target;
}

[[noreturn]] void failToWrite(const QString& reason) {
    throw platform::EInOutError(
        u"Не удаётся записать файл настроек «%1»: %2"_s.arg(settingsPath(), reason));
}

// The new text takes the old file's owner, group and mode: learners who may read it still can.
void keepOwnership(int descriptor, const struct stat& old) {
    // Works on the open descriptor of the new file. The owner is changed only when it differs,
    // since an ordinary user may not give files away, and before the mode, because a change of
    // owner can clear the set-id bits.
    struct stat now {};
    if (::fstat(descriptor, &now) != 0) failToWrite(u"нет сведений о файле"_s);
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(descriptor, old.st_uid, old.st_gid) != 0)
        failToWrite(u"нельзя сохранить его владельца и группу"_s);
    // The mask drops the file type and leaves the permission bits: 0100640 becomes 0640.
    if (::fchmod(descriptor, old.st_mode & 07777) != 0)
        failToWrite(u"нельзя сохранить его права доступа"_s);
}

// All or nothing: a new file replaces the old one only once it is complete.
void save(const QString& path, const QByteArray& contents) {
    struct stat old {};
    const bool existed = ::stat(QFile::encodeName(path).constData(), &old) == 0;
    QSaveFile file(path);
    // Where no temporary file can be made beside the old one, Qt writes into the old one directly.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) failToWrite(file.errorString());
    // Done before the commit, so the new file already has its owner and mode when it takes the
    // name.
    if (existed) keepOwnership(file.handle(), old);
    if (file.write(contents) != contents.size() || !file.commit()) failToWrite(file.errorString());
}

// Where a new setting goes: after the last line of its section that is not blank.
qsizetype insertionPoint(const IniText& text, const QString& section) {
    // Stays -1 when the section is absent. A section line belongs to its own section, so an empty
    // section gives the place right after its heading. For "[view]", "contrast = high", a blank
    // line and "[access]", the point for "view" is 2, above the blank line.
    qsizetype point = -1;
    for (qsizetype i = 0; i < qsizetype(text.lines.size()); ++i) {
        const IniLine& line = text.lines[size_t(i)];
        if (line.section == section && line.kind != IniLine::Kind::Blank) point = i + 1;
    }
    return point;
}

QByteArray joined(const IniText& text, bool bom) {
    QByteArray contents = bom ? "\xEF\xBB\xBF" : "";
    // The last line gets a line break too, even if the file had none there.
    for (const QByteArray& bytes : text.bytes) contents += bytes + '\n';
    return contents;
}

}  // namespace

QString settingsPath(const QString& root) {
    return os::join(root.isEmpty() ? dataRoot() : root, kSettingsFile);
}

SettingsReading readSettings(const QString& root) {
    SettingsReading reading;
    const QString path = os::resolve(settingsPath(root));
    // No file is a normal state: the defaults are returned and the error stays empty.
    if (!QFile::exists(path)) return reading;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reading.error =
            u"Файл настроек «%1» не используется: его нельзя прочитать. Программа работает без "
            u"него."_s.arg(settingsPath(root));
        return reading;
    }
    const IniText text = parseText(file.readAll());
    QStringList problems;
    std::map<QString, int> seen;
    // Lines are numbered from 1 in the messages. The settings are filled in by problemOf as the
    // loop goes.
    for (size_t i = 0; i < text.lines.size(); ++i)
        if (const QString problem = problemOf(text.lines[i], int(i) + 1, seen, reading.settings);
            !problem.isEmpty())
            problems << problem;
    if (!problems.isEmpty())
        reading.error =
            u"Файл настроек «%1»: %2. Эти строки не действуют, остальные действуют."_s.arg(
                settingsPath(root), problems.join(u"; "_s));
    return reading;
}

// The value is stored as given, so it must be a single line that the setting's function in
// knownSettings takes. A missing file counts as an empty one and is created by the save.
void writeSetting(const QString& section, const QString& key, const QString& value) {
    const QString path = filePath();
    QByteArray contents;
    if (QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) failToWrite(u"его нельзя прочитать"_s);
        contents = file.readAll();
    }
    // Looked for before parsing, as parseText strips the mark from its own copy; joined puts it
    // back.
    const bool bom = contents.startsWith("\xEF\xBB\xBF");
    IniText text = parseText(contents);
    // New lines end as the file's first one does.
    const QByteArray cr = !text.bytes.empty() && text.bytes.front().endsWith('\r') ? "\r" : "";
    for (size_t i = 0; i < text.lines.size(); ++i) {
        const IniLine& line = text.lines[i];
        // The first match is the line that readSettings goes by, as it refuses later repeats.
        if (line.kind == IniLine::Kind::Setting && line.section == section && line.key == key) {
            // Key, spacing and equals sign stay as they were typed: "connect_timeout = 10" set to
            // 20 keeps its first 18 bytes.
            text.bytes[i] = text.bytes[i].left(line.valueStart) + value.toUtf8() +
                            (text.bytes[i].endsWith('\r') ? "\r" : "");
            save(path, joined(text, bom));
            return;
        }
    }
    const QByteArray setting = (key + u" = "_s + value).toUtf8() + cr;
    if (const qsizetype point = insertionPoint(text, section); point >= 0) {
        text.bytes.insert(text.bytes.begin() + point, setting);
    } else {
        // A blank line sets the new section off from the text before it; an empty file starts with
        // the section line itself.
        if (!text.bytes.empty()) text.bytes.push_back(cr);
        text.bytes.push_back((u'[' + section + u']').toUtf8() + cr);
        text.bytes.push_back(setting);
    }
    save(path, joined(text, bom));
}

// Expects the finished hash, not the password; no hashing is done here.
void writeTeacherPassword(const QString& hash) {
    writeSetting(u"access"_s, u"teacher_password"_s, hash);
}

}  // namespace store
