// Feeds arbitrary bytes to the readers of question files in each format, to the cutting of a
// large XML file into parts and to the guess of the format. A file may fail to read, with its
// line and reason; it may not crash, hang or leak.
#include <QByteArray>
#include <cstdint>

#include "question_bank/bank.h"
#include "question_bank/moodle_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bank::Format format :
         {bank::Format::MoodleXml, bank::Format::Gift, bank::Format::Aiken}) {
        bank::FileBank bank;
        try {
            bank::readBank(content, format, bank);
        } catch (const bank::EBankFileError&) {
        }
    }
    const std::vector<qsizetype> cuts = bank::moodleXmlCuts(content, 1);
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        bank::Entries entries;
        try {
            bank::readMoodleXml(bank::moodleXmlPart(content, cuts[i], cuts[i + 1]), entries);
        } catch (const bank::EBankFileError&) {
        }
    }
    bank::formatOf(QStringLiteral("bank.txt"), content);
    return 0;
}
