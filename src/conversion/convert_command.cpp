/*
 * Turns a list of folder names into conversions, with progress on one stream and failures on the
 * other. Each name is first rid of any interrupted conversion, and only then is its format read,
 * which decides between converting the folder itself and looking one level down for tests. A
 * platform::Error is caught per folder, so one bad folder doesn't stop the others. Failures meet
 * in a single flag that sets the exit code.
 */
#include <QDir>

#include "conversion/conversion.h"
#include "platform_core/error.h"

namespace store::conversion {
namespace {

constexpr int kAllConverted = 0;
constexpr int kSomeFailed = 1;
constexpr int kNoFolder = 2;

class Command {
  public:
    Command(QTextStream& out, QTextStream& err) : out_(out), err_(err) {}

    void convertNamed(const QString& folder) {
        if (isConversionFolder(folder)) {
            fail(folder, QStringLiteral("это папка с файлами преобразования теста, а не тест"));
            return;
        }
        // A failed recovery has already been reported by recover(), so nothing more is printed
        // here.
        if (!recover(folder)) return;
        if (folderFormat(folder) != FolderFormat::None) return convertOne(folder);
        const QStringList tests = testFoldersIn(folder);
        // With no tests the loop below makes no passes, so this line is what keeps an unsuitable
        // folder from counting as a success.
        if (tests.isEmpty()) fail(folder, QStringLiteral("не папка теста и не содержит тестов"));
        for (const QString& test : tests) convertOne(test);
    }

    int exitCode() const { return failed_ ? kSomeFailed : kAllConverted; }

  private:
    // The test folders inside a folder that is not one itself, in name order; each with an
    // interrupted conversion finished first, since until then its question table may be away.
    QStringList testFoldersIn(const QString& folder) {
        QStringList tests;
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString path = dir.filePath(name);
            // The order matters: recovery must not be tried inside a "Paradox" or work folder. A
            // test whose recovery fails is left out of the list, yet still makes the exit code 1.
            if (isConversionFolder(path) || !recover(path)) continue;
            if (folderFormat(path) != FolderFormat::None) tests << path;
        }
        return tests;
    }

    // False when the folder is left with a conversion that can be neither finished nor undone.
    bool recover(const QString& folder) {
        try {
            if (recoverConversion(folder))
                out_ << folder << QStringLiteral(": завершено прерванное преобразование")
                     << Qt::endl;
            return true;
        } catch (const platform::Error& error) {
            fail(folder, error.text());
            return false;
        }
    }

    void convertOne(const QString& folder) {
        try {
            switch (folderFormat(folder)) {
                case FolderFormat::Old:
                    // The conversion runs before report() is entered, so when it throws, no
                    // success line has been written.
                    return report(folder, convertTestFolder(folder));
                case FolderFormat::Unknown:
                    return fail(folder, unknownFormatText(folder));
                case FolderFormat::Current:
                case FolderFormat::None:
                    out_ << folder << QStringLiteral(": уже в формате программы") << Qt::endl;
                    return;
            }
        } catch (const platform::Error& error) {
            fail(folder, error.text());
        }
    }

    void report(const QString& folder, const QStringList& notes) {
        out_ << folder << QStringLiteral(": преобразован, исходные файлы в папке «")
             << kOldFilesFolder << QStringLiteral("»") << Qt::endl;
        for (const QString& note : notes)
            out_ << folder << QStringLiteral(": замечание: ") << note << Qt::endl;
    }

    void fail(const QString& folder, const QString& text) {
        err_ << folder << QStringLiteral(": ") << text << Qt::endl;
        // Never reset: if the second of three folders fails, the third is still converted and the
        // command returns 1.
        failed_ = true;
    }

    QTextStream& out_;
    QTextStream& err_;
    bool failed_ = false;
};

}  // namespace

int convertFolders(const QStringList& folders, QTextStream& out, QTextStream& err) {
    // Without this check an empty list would skip the loop and return 0, as if all had been
    // converted.
    if (folders.isEmpty()) {
        err << QStringLiteral(
                   "Укажите папку теста или папку с тестами: ekzamenator --convert ПАПКА...")
            << Qt::endl;
        return kNoFolder;
    }
    Command command(out, err);
    for (const QString& folder : folders) command.convertNamed(folder);
    return command.exitCode();
}

}  // namespace store::conversion
