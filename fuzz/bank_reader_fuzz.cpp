// Feeds arbitrary bytes to the readers of question files in each format, to the cutting of a
// large XML file into parts and to the guess of the format, and turns every question kept into
// the points its answers would be stored with. A file may fail to read, with its line and
// reason; it may not crash, hang or leak, nor give points beyond the scale.
#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "question_bank/bank.h"
#include "question_bank/moodle_xml.h"

namespace {

void checkPoints(const bank::FileBank& bank) {
    for (const bank::FileQuestion& question : bank.questions()) {
        const double scale = question.scale.value_or(1);
        for (const bank::Choice& choice : question.choices)
            if (std::abs(bank::pointsOf(choice.percent, scale)) > bank::kMaxPoints) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bank::Format format :
         {bank::Format::MoodleXml, bank::Format::Gift, bank::Format::Aiken}) {
        bank::FileBank bank;
        try {
            bank::readBank(content, format, bank);
        } catch (const bank::EBankFileError&) {
        }
        checkPoints(bank);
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
