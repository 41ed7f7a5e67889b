/*
 * Runs question bank import and export end to end on Moodle XML, GIFT and Aiken data and checks
 * what reaches the tables. Most tests build a test folder, call bank::importFile or
 * bank::exportTest on it, then read the tables back as text lines and compare them with the
 * expected lines, skipped questions and notes. Table-driven tests come as a pair, where the
 * function ending in _data supplies rows and its partner runs once for each row. The scratch files
 * live under root_, which is made anew for every run. Two tests depend on POSIX processes, signals
 * and resource limits.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTextStream>
#include <QThread>

#include "command_line/bank_commands.h"
#include "data_root.h"
#include "question_bank/bank_tables.h"
#include "question_bank/html_text.h"
#include "question_bank/moodle_xml.h"
#include "store/graphic.h"
#include "store/layout.h"
#include "test_folder.h"
#include "test_main.h"

using namespace Qt::StringLiterals;
using bank::Format;

// QTest keeps the cells of its data tables by meta type, and the optional points and the optional
// format are both columns in tables below.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<bank::Format>)

namespace {

QString fixture(const QString& name) { return testsupport::fixtureFile(u"banks/"_s + name); }

// The test's questions as lines "number|text|answer=points;..." in key order, with "[picture
// W×H]" after the text of a question that has one.
QStringList contents(const TestFolder& test) {
    // The columns are read one by one and then matched by index, so entry i of each list has to
    // belong to the same row. Nothing may write to the test between these calls.
    const auto qids = test.column(u"Question.db"_s, u"Qid"_s);
    const auto numbers = test.column(u"Question.db"_s, u"Number"_s);
    const auto texts = test.column(u"Question.db"_s, u"Text"_s);
    const auto pictures = test.column(u"Question.db"_s, u"Pict"_s);
    const auto owners = test.column(u"Answer.db"_s, u"Qid"_s);
    const auto answers = test.column(u"Answer.db"_s, u"Text"_s);
    const auto values = test.column(u"Answer.db"_s, u"Value"_s);
    QStringList lines;
    for (size_t i = 0; i < qids.size(); ++i) {
        QString line = numbers[i].toString() + u'|' + texts[i].toString();
        // A null Pict means the question has no picture. Only the size goes into the line, so a
        // test that cares about pixels must compare the images itself.
        if (!pictures[i].isNull()) {
            const QImage picture = store::pictureOf(pictures[i].toByteArray());
            line += u" [picture %1×%2]"_s.arg(picture.width()).arg(picture.height());
        }
        QStringList choices;
        // Every question scans all answers. That is fine for a handful of rows, but 20001
        // questions with 80001 answers would take 1.6 billion comparisons; sizes() gives the
        // counts without this join.
        for (size_t k = 0; k < owners.size(); ++k)
            if (owners[k] == qids[i])
                choices << answers[k].toString() + u'=' + values[k].toString();
        lines << line + u'|' + choices.join(u';');
    }
    return lines;
}

// Each entry becomes "line: reason", for example "13: вариантов ответа больше 8", so one
// comparison covers both the place and the wording.
QStringList skippedLines(const bank::ImportResult& result) {
    QStringList lines;
    for (const bank::Skipped& skipped : result.skipped)
        lines << QString::number(skipped.line) + u": "_s + skipped.reason;
    return lines;
}

// Returns the text of a platform::Error, or a null string when the work ends normally, so
// comparing with a non-empty message also fails if nothing was thrown. An exception of another
// type passes through.
QString errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const platform::Error& error) {
        return error.text();
    }
    return {};
}

struct CommandRun {
    int code;
    QString out;
    QString err;
};

// Calls the command function directly, with streams that write into strings. The strings are
// declared before the streams that point to them and so outlive them.
CommandRun runCommand(int (*command)(const QStringList&, shell::CommandOutput&),
                      const QStringList& arguments) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    shell::CommandOutput output{outStream, errStream};
    const int code = command(arguments, output);
    return {code, out, err};
}

// A GIFT bank of that many questions with four answers each, in categories of ten.
QByteArray giftBank(int questions) {
    QByteArray gift;
    for (int i = 0; i < questions; ++i) {
        // The category line precedes questions 0, 10, 20 and so on. 20000 questions therefore make
        // 2000 categories and 80000 answers, while 10 questions make a single category.
        if (i % 10 == 0) gift += "$CATEGORY: Раздел " + QByteArray::number(i / 10) + "\n\n";
        gift += "Вопрос " + QByteArray::number(i) + " {=да ~нет ~%-50%не знаю ~может быть}\n\n";
    }
    return gift;
}

// How many questions and answers the test holds.
std::pair<size_t, size_t> sizes(const TestFolder& test) {
    return {test.column(u"Question.db"_s, u"Qid"_s).size(),
            test.column(u"Answer.db"_s, u"Aid"_s).size()};
}

// A process that imports the file into the test and is killed `delay` after its journal shows
// that it writes, or that ends first.
void importKilled(const QString& file, const QString& folder, int delay) {
    // SQLite keeps its rollback journal beside the database under this name while a transaction
    // writes, so the file's appearance shows that the import has reached the writing stage.
    const QString journal = folder + u"/Question.db-journal"_s;
    const pid_t child = fork();
    if (child == 0) {
        try {
            bank::importFile(file, folder, std::nullopt, std::nullopt);
        } catch (...) {
            // The child leaves through _exit on both paths. Returning or calling exit would let it
            // run on as a second copy of the test program, with the parent's exit handlers and
            // buffered output.
            _exit(2);
        }
        _exit(0);
    }
    QElapsedTimer waiting;
    waiting.start();
    int status = 0;
    // The wait ends when the journal appears, when the child has ended (waitpid with WNOHANG gives
    // 0 as long as it runs), or after ten seconds. The short sleep of 100 microseconds keeps the
    // start of the delay close to the start of the writing.
    while (!QFile::exists(journal) && waitpid(child, &status, WNOHANG) == 0 &&
           waiting.elapsed() < 10000)
        QThread::usleep(100);
    QThread::msleep(delay);
    kill(child, SIGKILL);
    // Waiting here makes sure the process is gone, with its open files and locks, before the
    // caller reads the tables.
    waitpid(child, &status, 0);
}

}  // namespace

// QtTest runs the private slots as tests, with init before and cleanup after each run, and each
// data row counts as a run. The _data functions are called before init, when root_ holds nothing,
// so they pass file contents as bytes and leave the writing to their partners.
class BankTest : public QObject {
    Q_OBJECT

    std::optional<testsupport::TemporaryDataRoot> root_;

  private Q_SLOTS:
    void init() { root_.emplace(); }
    void cleanup() { root_.reset(); }

    // Each format's cases: what is imported with which numbers and points, what is skipped at
    // which line and why. The test holds a question numbered 5 already, so the file's numbers
    // start at 6.
    void importsWhatFits_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<std::optional<int>>("points");
        QTest::addColumn<QStringList>("imported");
        QTest::addColumn<QStringList>("skipped");
        // The old question leads every expected list, because lines come in key order and an
        // import must leave existing rows untouched.
        const QString before = u"5|Старый вопрос|Да=1"_s;
        QTest::newRow("real-world Moodle XML")
            << u"real_world.xml"_s << std::optional<int>()
            << QStringList{before,
                           u"6|Чему равна сумма углов треугольника? [picture 3×2]|180°=2;90°=0;"
                           "360°=-1"_s,
                           u"6|У равнобедренного треугольника две стороны равны.|Верно=1;"
                           "Неверно=0"_s}
            << QStringList{u"91: вопросы вида «shortanswer» не импортируются"_s,
                           u"104: в вопросе выбирают несколько ответов, а в тесте выбирается "
                           "один вариант"_s};
        // The same file with the points given: the full answers rise from 2 and 1 to 3 each, while
        // the wrong answer stays at -1. The skipped questions are the same, as they do not depend
        // on the points.
        QTest::newRow("real-world Moodle XML, 3 points")
            << u"real_world.xml"_s << std::optional<int>(3)
            << QStringList{before,
                           u"6|Чему равна сумма углов треугольника? [picture 3×2]|180°=3;90°=0;"
                           "360°=-1"_s,
                           u"6|У равнобедренного треугольника две стороны равны.|Верно=3;"
                           "Неверно=0"_s}
            << QStringList{u"91: вопросы вида «shortanswer» не импортируются"_s,
                           u"104: в вопросе выбирают несколько ответов, а в тесте выбирается "
                           "один вариант"_s};
        // No category: a number of its own; an empty category keeps its number; a category met
        // again brings its questions back to its number.
        QTest::newRow("Moodle XML cases")
            << u"moodle_cases.xml"_s << std::optional<int>()
            << QStringList{before, u"6|Что выведет print(1 < 2)?|True=3;False=-2;Ошибка=1"_s,
                           u"7|Столица Франции?|Париж=1;Лион=0"_s,
                           u"7|Земля круглая|Верно=2;Неверно=0"_s}
            << QStringList{u"18: вопросы вида «essay» не импортируются"_s,
                           u"21: вариантов ответа больше 8"_s,
                           u"33: текст вопроса длиннее 255 символов"_s,
                           u"37: рисунок не читается"_s,
                           u"49: балл вопроса вне пределов от 0 до 1000000"_s};
        QTest::newRow("GIFT cases")
            << u"gift_cases.gift"_s << std::optional<int>()
            << QStringList{before,
                           u"6|Столица России?|Москва=1;Санкт-Петербург=-1;Казань=0"_s,
                           u"7|Сколько будет 2 + 2 = ?|4=1;5=0;четыре=1"_s,
                           u"7|Солнце — звезда.|Верно=1;Неверно=0"_s,
                           u"7|Фигурные скобки { и } и двоеточие:|да=1;нет=0"_s,
                           u"7|Кошка _____ на диване.|сидит=0;лежит=1"_s}
            << QStringList{u"20: вопросы с кратким ответом не импортируются"_s,
                           u"22: вопросы на соответствие не импортируются"_s,
                           u"24: вопросы с числовым ответом не импортируются"_s,
                           u"26: вопросы-эссе не импортируются"_s,
                           u"28: описание без вопроса не импортируется"_s};
        // Four points separate what one point hides: the answers «4» and «четыре» both get 1 in
        // the row above, but 2 and 4 here. The penalty likewise goes from -1 to -2.
        QTest::newRow("GIFT cases, 4 points")
            << u"gift_cases.gift"_s << std::optional<int>(4)
            << QStringList{before,
                           u"6|Столица России?|Москва=4;Санкт-Петербург=-2;Казань=0"_s,
                           u"7|Сколько будет 2 + 2 = ?|4=2;5=0;четыре=4"_s,
                           u"7|Солнце — звезда.|Верно=4;Неверно=0"_s,
                           u"7|Фигурные скобки { и } и двоеточие:|да=4;нет=0"_s,
                           u"7|Кошка _____ на диване.|сидит=0;лежит=4"_s}
            << QStringList{u"20: вопросы с кратким ответом не импортируются"_s,
                           u"22: вопросы на соответствие не импортируются"_s,
                           u"24: вопросы с числовым ответом не импортируются"_s,
                           u"26: вопросы-эссе не импортируются"_s,
                           u"28: описание без вопроса не импортируется"_s};
        // The right answer gets all 5 points and the others 0. The question with too many answers
        // is left out without using up a number, so the numbers run 6, 7.
        QTest::newRow("Aiken cases")
            << u"aiken_cases.txt"_s << std::optional<int>(5)
            << QStringList{before,
                           u"6|Какой газ преобладает в атмосфере Земли?|Кислород=0;Азот=5;"
                           "Углекислый газ=0"_s,
                           u"7|Сколько планет в Солнечной системе?|7=0;8=5;9=0"_s}
            << QStringList{u"13: вариантов ответа больше 8"_s};
        // A question that cannot be read is skipped; the others are imported.
        QTest::newRow("GIFT with a broken question")
            << u"broken.gift"_s << std::optional<int>()
            << QStringList{before, u"6|Первый|да=1;нет=0"_s}
            << QStringList{u"3: нет закрывающей скобки «}»"_s};
        QTest::newRow("Aiken with a broken question")
            << u"broken_aiken.txt"_s << std::optional<int>()
            << QStringList{before, u"6|Вопрос один?|да=1;нет=0"_s}
            << QStringList{u"6: в строке «ANSWER:» указан вариант D, которого нет"_s};
        // Expects exactly what the "Aiken cases" row expects, so the encoding of the file must
        // make no difference to texts, numbers or reported lines.
        QTest::newRow("Aiken in the Windows Cyrillic code page")
            << u"aiken_cp1251.txt"_s << std::optional<int>(5)
            << QStringList{before,
                           u"6|Какой газ преобладает в атмосфере Земли?|Кислород=0;Азот=5;"
                           "Углекислый газ=0"_s,
                           u"7|Сколько планет в Солнечной системе?|7=0;8=5;9=0"_s}
            << QStringList{u"13: вариантов ответа больше 8"_s};
    }

    void importsWhatFits() {
        QFETCH(QString, file);
        QFETCH(std::optional<int>, points);
        QFETCH(QStringList, imported);
        QFETCH(QStringList, skipped);
        TestFolder test(u"Тест"_s);
        // With 5 as the highest number in the test, the first number for imported questions is 6.
        test.addAnswer(test.addQuestion(5, u"Старый вопрос"_s), u"Да"_s, 1);
        // No format is passed, so the importer has to work it out from the file itself, as it does
        // in the other tests that call importFile.
        const bank::ImportResult result =
            bank::importFile(fixture(file), store::testFolder(test.name()), std::nullopt, points);
        QCOMPARE(contents(test), imported);
        QCOMPARE(skippedLines(result), skipped);
        // The expected list includes the old question, which the import does not count: six lines
        // mean five imported questions.
        QCOMPARE(result.imported, int(imported.size()) - 1);
    }

    // A file that cannot be read whole leaves the test as it was and names the place: broken
    // XML, or a second <quiz> after the first, which would otherwise be lost unseen.
    void brokenFileWritesNothing_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QFile broken(fixture(u"broken.xml"_s));
        // The fixture is read here and travels in the row as bytes, so both rows can be written
        // and imported the same way.
        QVERIFY(broken.open(QIODevice::ReadOnly));
        QTest::newRow("broken XML") << broken.readAll()
                                    << u"Строка 8: нарушена разметка XML (столбец 59). Ничего не "
                                       "импортировано."_s;
        const QByteArray quiz =
            "<quiz><question type=\"multichoice\"><questiontext><text>В</text></questiontext>"
            "<answer fraction=\"100\"><text>да</text></answer><answer><text>нет</text>"
            "</answer></question></quiz>\n";
        QTest::newRow("second quiz")
            << quiz + quiz
            << u"Строка 2: после </quiz> в файле есть ещё разметка. Ничего не импортировано."_s;
    }

    void brokenFileWritesNothing() {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        TestFolder test(u"Тест"_s);
        test.addAnswer(test.addQuestion(1, u"Старый вопрос"_s), u"Да"_s, 1);
        // Taken after the old question is added, so the last comparison shows both that nothing
        // was added and that nothing was lost.
        const QStringList before = contents(test);
        root_->writeFile(u"bank.xml"_s, content);
        QCOMPARE(errorOf([&] {
                     bank::importFile(root_->file(u"bank.xml"_s), store::testFolder(test.name()),
                                      std::nullopt, std::nullopt);
                 }),
                 error);
        QCOMPARE(contents(test), before);
    }

    // The faults of each reader, each in a small file: what is imported (into an empty test,
    // one point a question), what is skipped and what is imported with a change, by line.
    void readersFollowTheirFormats_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("imported");
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<QStringList>("notes");
        // The usual result for {=да ~нет} when neither file nor caller gives points: 1 for the
        // right answer and 0 for the wrong one.
        const QString yesNo = u"да=1;нет=0"_s;
        // [html] before the question also governs its answers, so <i>да</i> loses its tags and
        // &lt;0 becomes <0. The answer with its own [plain] mark keeps <b>нет</b> letter by
        // letter.
        QTest::newRow("GIFT: the question's format is its answers' format")
            << u"a.gift"_s
            << QByteArray(
                   "[html]<b>Жирный</b> вопрос {=<i>да</i> "
                   "~[plain]<b>нет</b> ~&lt;0}")
            << QStringList{u"1|Жирный вопрос|да=1;<b>нет</b>=0;<0=0"_s} << QStringList()
            << QStringList();
        // After C++ unescaping the text is C:\Windows\System\: where the backslashes before W and
        // S are plain characters and stay. The last one escapes the colon, so it disappears and
        // the colon remains.
        QTest::newRow("GIFT: a backslash before a plain character stays")
            << u"a.gift"_s << QByteArray("Папка C:\\Windows\\System\\: где? {=да ~нет}")
            << QStringList{u"1|Папка C:\\Windows\\System: где?|"_s + yesNo} << QStringList()
            << QStringList();
        QTest::newRow("GIFT: only format names are formats")
            << u"a.gift"_s << QByteArray("[Важно] Вопрос? {=да ~нет}")
            << QStringList{u"1|[Важно] Вопрос?|"_s + yesNo} << QStringList() << QStringList();
        // Everything after #### is feedback up to the closing brace. Its = and ~ would otherwise
        // start two more answers.
        QTest::newRow("GIFT: general feedback is no answer")
            << u"a.gift"_s << QByteArray("2 + 2? {=4 ~5 ####Ответ: 2+2=4, ~не 5}")
            << QStringList{u"1|2 + 2?|4=1;5=0"_s} << QStringList() << QStringList();
        // GIFT writes matching pairs with an arrow, and such questions are skipped. Here the ~
        // answer makes it a multiple-choice question, so the arrow is ordinary text.
        QTest::newRow("GIFT: an arrow in a multiple-choice answer")
            << u"a.gift"_s << QByteArray("Стрелка? {=a -> b ~c}")
            << QStringList{u"1|Стрелка?|a -> b=1;c=0"_s} << QStringList() << QStringList();
        QTest::newRow("GIFT: a weight that is no number")
            << u"a.gift"_s << QByteArray("Вес? {=да ~%nan%нет}\n\nВес? {=да ~%-100%нет}")
            << QStringList{u"1|Вес?|да=1;нет=-1"_s}
            << QStringList{u"1: вес ответа «%nan%» — не число от −100 до 100"_s} << QStringList();
        // Two halves make a full answer only together, so the first question is skipped. The
        // second is imported although its full answer is marked with ~, since its weight is 100.
        // It gets number 1, as skipped questions use up none.
        QTest::newRow("GIFT: several answers chosen")
            << u"a.gift"_s
            << QByteArray("Два? {~%50%а ~%50%б ~%-100%в}\n\nОдин? {~%100%а ~%-100%б}\n\n"
                          "Сам? {~%100%да}")
            << QStringList{u"1|Один?|а=1;б=-1"_s}
            << QStringList{u"1: в вопросе выбирают несколько ответов, а в тесте выбирается "
                           "один вариант"_s,
                           u"5: только один вариант ответа"_s}
            << QStringList();
        // A bad byte does not cost the question: it is imported with the replacement character,
        // and the change is told in the notes instead of the skipped list. Without categories each
        // question gets a number of its own.
        QTest::newRow("GIFT: a stray byte in UTF-8")
            << u"a.gift"_s << QByteArray("Первый {=да ~нет}\n\nВто\xffрой {=да ~нет}\n")
            << QStringList{u"1|Первый|"_s + yesNo, u"2|Вто\uFFFDрой|"_s + yesNo} << QStringList()
            << QStringList{u"3: байты не в кодировке UTF-8 заменены знаком «\uFFFD»"_s};
        // The \\n in the literal reaches the file as a backslash and an n, GIFT's own mark for a
        // line break. The real line ends are bare CRs, and two in a row must count as the blank
        // line between questions.
        QTest::newRow("GIFT: CR line ends and a line break")
            << u"a.gift"_s << QByteArray("Первая\\nвторая {=да\r~нет}\r\rТретья {=да ~нет}\r")
            << QStringList{u"1|Первая\nвторая|"_s + yesNo, u"2|Третья|"_s + yesNo} << QStringList()
            << QStringList();
        // Skipped questions are reported at their first line: В1 at 1 and В3 at 10. No blank line
        // follows В3, so the reader must see from the text В4? after the answers that a new
        // question begins, and still import it.
        QTest::newRow("Aiken: a bad question among good ones")
            << u"a.txt"_s
            << QByteArray(
                   "В1?\nA. да\nB. нет\nANSWER: C\n\nВ2?\nA. да\nB. нет\nANSWER: A\n"
                   "В3?\nA. да\nB. нет\nВ4?\nA. да\nB. нет\nANSWER: A\n")
            << QStringList{u"1|В2?|"_s + yesNo, u"2|В4?|"_s + yesNo}
            << QStringList{u"1: в строке «ANSWER:» указан вариант C, которого нет"_s,
                           u"10: после вариантов ответа нет строки «ANSWER:»"_s}
            << QStringList();
        // Old DOS text files may end in Ctrl-Z, byte 1A. It must be taken neither for a question
        // nor for a fault, so the skipped list holds only the question with one answer.
        QTest::newRow("Aiken: no blank after the mark, a closing Ctrl-Z, one answer")
            << u"a.txt"_s
            << QByteArray(
                   "Один?\r\nA. да\r\nANSWER: A\r\n\r\nВопрос?\r\nA)да\r\nB)нет\r\n"
                   "ANSWER: A\r\n\x1a")
            << QStringList{u"1|Вопрос?|"_s + yesNo}
            << QStringList{u"1: только один вариант ответа"_s} << QStringList();
        // The XML parser turns &lt;0 into <0 before the text is treated as HTML, so the HTML step
        // meets a bare < there as well as in the CDATA. A < before a digit opens no tag and stays.
        QTest::newRow("XML: a bare < in HTML")
            << u"a.xml"_s
            << QByteArray(
                   "<quiz><question type=\"multichoice\"><questiontext format=\"html\">"
                   "<text><![CDATA[<p>Is 2<3 and 5>4?</p>]]></text></questiontext>"
                   "<answer fraction=\"100\" format=\"html\"><text>&lt;0 м/с²</text>"
                   "</answer><answer fraction=\"0\"><text>a&lt;b</text></answer>"
                   "</question></quiz>")
            << QStringList{u"1|Is 2<3 and 5>4?|<0 м/с²=1;a<b=0"_s} << QStringList()
            << QStringList();
        // A template filled with replace(), as QByteArray has no arg(). Each use copies it first,
        // because replace() changes the array it is called on. It ends in a line break, so every
        // question takes one line.
        const QByteArray several =
            "<question type=\"multichoice\"><questiontext><text>%1</text></questiontext>"
            "<single>false</single><answer fraction=\"%2\"><text>а</text></answer>"
            "<answer fraction=\"%3\"><text>б</text></answer></question>\n";
        QTest::newRow("XML: several answers chosen, a share that is no number")
            << u"a.xml"_s
            << "<quiz>\n" + QByteArray(several).replace("%1", "Два").replace("%2", "50").replace(
                                  "%3", "50") +
                   QByteArray(several).replace("%1", "Один").replace("%2", "100").replace(
                       "%3", "-100") +
                   QByteArray(several).replace("%1", "Ой").replace("%2", "x").replace("%3", "0") +
                   "</quiz>"
            << QStringList{u"1|Один|а=1;б=-1"_s}
            << QStringList{u"2: в вопросе выбирают несколько ответов, а в тесте выбирается "
                           "один вариант"_s,
                           u"4: Доля варианта ответа «x» — не число"_s}
            << QStringList();
    }

    void readersFollowTheirFormats() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, imported);
        QFETCH(QStringList, skipped);
        QFETCH(QStringList, notes);
        // The file is written under the name given in the row, since the importer is not told the
        // format and the extension helps to choose the reader.
        root_->writeFile(file, content);
        TestFolder test(u"Тест"_s);
        const bank::ImportResult result = bank::importFile(
            root_->file(file), store::testFolder(test.name()), std::nullopt, std::nullopt);
        QCOMPARE(contents(test), imported);
        QCOMPARE(skippedLines(result), skipped);
        // Notes concern questions that were imported with a change, skipped entries those that
        // were not. Both have the same type and are compared in the same "line: reason" form.
        QStringList noteLines;
        for (const bank::Skipped& note : result.notes)
            noteLines << QString::number(note.line) + u": "_s + note.reason;
        QCOMPARE(noteLines, notes);
    }

    // Both tables are written in one transaction: a process killed at any moment of an import
    // leaves the test with all of it or with none, never questions without their answers.
    void killedImportLeavesTheTestWhole() {
        root_->writeFile(u"big.gift"_s, giftBank(20000));
        const QString file = root_->file(u"big.gift"_s);
        // The delays in milliseconds spread the kill over the import, from the moment the journal
        // appears to a time when the work may already be done. Each delay has its own test folder,
        // as all of them share one root.
        for (const int delay : {0, 1, 3, 10, 30, 100, 300}) {
            TestFolder test(u"Тест%1"_s.arg(delay));
            test.addAnswer(test.addQuestion(1, u"Старый вопрос"_s), u"Да"_s, 1);
            importKilled(file, store::testFolder(test.name()), delay);
            const auto [questions, answers] = sizes(test);
            // Just two outcomes are allowed: the old question with its answer, or these plus the
            // whole bank, 1 + 20000 questions and 1 + 4 × 20000 answers. Any other pair means the
            // import was kept in part.
            QVERIFY2(
                (questions == 1 && answers == 1) || (questions == 20001 && answers == 80001),
                qPrintable(u"delay %1: %2 questions, %3 answers"_s.arg(delay).arg(questions).arg(
                    answers)));
        }
    }

    // A disk that fills during the import (here a limit of the file size) leaves the test as it
    // was and says so.
    void fullDiskLeavesTheTestAsItWas() {
        // Written before the limit is set, because the bank itself is larger than the 256 KB
        // allowed below. Reading a file is not limited.
        root_->writeFile(u"big.gift"_s, giftBank(20000));
        TestFolder test(u"Тест"_s);
        test.addAnswer(test.addQuestion(1, u"Старый вопрос"_s), u"Да"_s, 1);
        const QStringList before = contents(test);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process when a file would pass the limit. Ignored, it lets
        // the write fail with an error code that the import can report.
        const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Only the soft limit goes down. The hard limit stays as it was, so the process may raise
        // the soft one again without special rights.
        limited.rlim_cur = 256 * 1024;
        setrlimit(RLIMIT_FSIZE, &limited);
        const QString error = errorOf([&] {
            bank::importFile(root_->file(u"big.gift"_s), store::testFolder(test.name()),
                             std::nullopt, std::nullopt);
        });
        // The limit and the signal handler are put back before the first check, because a failed
        // QVERIFY2 or QCOMPARE returns from the function at once and would leave later tests under
        // the limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previousHandler);
        // Only the end of the message is fixed. What comes before it may depend on how the write
        // failed, and the full text is printed if the check fails.
        QVERIFY2(error.endsWith(u"Ничего не импортировано, тест остался прежним."_s),
                 qPrintable(error));
        QCOMPARE(contents(test), before);
        // Equal rows do not prove a tidy folder: the count of files shows that no journal or other
        // extra file stays behind.
        QCOMPARE(QDir(store::testFolder(test.name())).entryList(QDir::Files).size(), 4);
    }

    // Keys and numbers that would pass 32 bits are refused before anything is written.
    void keysPastThirtyTwoBitsAreRefused_data() {
        QTest::addColumn<bool>("largeKey");
        QTest::addColumn<QString>("error");
        QTest::newRow("question key")
            << true
            << u"Ключи записей теста «Тест» так велики, что новым вопросам и ответам не хватает "
               "чисел до 2147483647. Ничего не импортировано."_s;
        QTest::newRow("number")
            << false
            << u"Номера вопросов теста «Тест» так велики, что новым вопросам номеров не хватает. "
               "Ничего не импортировано."_s;
    }

    void keysPastThirtyTwoBitsAreRefused() {
        QFETCH(bool, largeKey);
        QFETCH(QString, error);
        TestFolder test(u"Тест"_s);
        // In the "number" case the old question already has the highest number 32 bits can hold,
        // so the one category of the bank would need 2147483648.
        const int qid = test.addQuestion(largeKey ? 1 : 2147483647, u"Старый вопрос"_s);
        test.addAnswer(qid, u"Да"_s, 1);
        // Key 2147483640 leaves only seven keys up to 2147483647, and the bank brings ten
        // questions. The answer keeps the old Qid and so drops out of the question's line, but it
        // does so in both snapshots, which therefore still compare.
        if (largeKey) test.overwrite(u"Question.db"_s, u"Qid"_s, 2147483640, u"Qid"_s, qid);
        const QStringList before = contents(test);
        root_->writeFile(u"bank.gift"_s, giftBank(10));
        QCOMPARE(errorOf([&] {
                     bank::importFile(root_->file(u"bank.gift"_s), test.name(), std::nullopt,
                                      std::nullopt);
                 }),
                 error);
        QCOMPARE(contents(test), before);
    }

    // A large file is read in parts side by side: numbers and skipped lines are those of the
    // whole file. A question tag inside character data may cut a part badly: the file is then
    // read whole, with the same result. A fault is named at its line, and nothing is kept.
    void largeFileIsReadInParts() {
        // Makes 1200 questions of two lines each in three categories of 400, with one essay
        // question before question 1100. inText goes into the CDATA of each question, where a
        // search for question tags can take it for markup.
        const auto bankOf = [](const QString& inText) -> QString {
            QString xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n"_s;
            for (int i = 0; i < 1200; ++i) {
                if (i % 400 == 0)
                    xml +=
                        u"<question type=\"category\"><category><text>К%1</text></category>"
                        "</question>\n"_s.arg(i / 400);
                if (i == 1100) xml += u"<question type=\"essay\"></question>\n"_s;
                xml +=
                    u"<question type=\"multichoice\"><questiontext><text><![CDATA[<p>В%1 "
                    "%2</p>]]></text></questiontext>\n<answer fraction=\"100\"><text>Да"
                    "</text></answer><answer><text>Нет</text></answer></question>\n"_s.arg(i)
                        .arg(inText);
            }
            xml += u"</quiz>\n"_s;
            return xml;
        };
        for (const QString& inText : {u"</question>"_s, u"<question type=\"x\">"_s}) {
            const QString xml = bankOf(inText);
            // The line is counted from the text, as the line breaks before the tag plus one. It
            // stays right if the generator changes, and a part that counted lines from its own
            // start would miss it.
            const qsizetype essayLine = xml.left(xml.indexOf(u"essay"_s)).count(u'\n') + 1;
            // Checks the test data: a file that offered few places to cut would say little about
            // reading in parts.
            QVERIFY(bank::moodleXmlCuts(xml.toUtf8(), 16 * 1024).size() > 5);
            root_->writeFile(u"big.xml"_s, xml.toUtf8());
            TestFolder test(u"Тест"_s);
            const bank::ImportResult result =
                bank::importFile(root_->file(u"big.xml"_s), store::testFolder(test.name()),
                                 std::nullopt, std::nullopt);
            QCOMPARE(result.imported, 1200);
            QCOMPARE(skippedLines(result),
                     QStringList{QString::number(essayLine) +
                                 u": вопросы вида «essay» не импортируются"_s});
            // Rows 0 to 399 belong to the first category, so row 400 opens the second and must
            // have number 2. A part that numbered its categories afresh would show here.
            const auto numbers = test.column(u"Question.db"_s, u"Number"_s);
            QCOMPARE(numbers.front().toInt(), 1);
            QCOMPARE(numbers[400].toInt(), 2);
            QCOMPARE(numbers.back().toInt(), 3);
            // The last row holds the last question, so the order of the file survived. The
            // tag-like text after the number is gone too, dropped like the <p> around it when the
            // HTML became text.
            QCOMPARE(test.column(u"Question.db"_s, u"Text"_s)[1199].toString(), u"В1199"_s);
            // The next pass makes a test of the same name and expects it to be empty.
            QDir(test.name()).removeRecursively();
        }

        QString xml = bankOf(u"</question>"_s);
        // The blank after В1000 belongs to the search text and is followed by inText in the file.
        // The line is found before the replacement, which adds no line break and so leaves the
        // numbering as it is.
        const int line = int(xml.left(xml.indexOf(u"В1000 "_s)).count(u'\n')) + 1;
        // Closes the CDATA, the text and then the question while <questiontext> is still open. The
        // tags no longer nest, and the XML breaks on this very line, deep inside the file.
        xml.replace(u"В1000 "_s, u"В1000 ]]></text></question>"_s);
        root_->writeFile(u"big.xml"_s, xml.toUtf8());
        TestFolder other(u"Другой"_s);
        const QString error = errorOf([&] {
            bank::importFile(root_->file(u"big.xml"_s), store::testFolder(other.name()),
                             std::nullopt, std::nullopt);
        });
        QVERIFY2(error.startsWith(u"Строка %1: "_s.arg(line)), qPrintable(error));
        QVERIFY(other.column(u"Question.db"_s, u"Qid"_s).empty());
    }

    // Export then import into an empty test: the same questions, numbers, answers, points and
    // pictures; a share the format cannot hold is snapped and told, so is the left-out limit.
    void moodleXmlRoundTrip() {
        TestFolder test(u"Тест"_s);
        // XML 1.0 allows neither U+0001 nor the U+000B in the answer below. Both are in the same
        // question, and a single note reports them.
        const int first =
            test.addQuestion(1, u"Первый <вопрос> & \"кавычки\"\u0001"_s, 30, storedPicture(4, 3));
        test.addAnswer(first, u"Да\u000B"_s, 3);
        test.addAnswer(first, u"Нет"_s, -2);
        test.addAnswer(first, u"Не знаю"_s, 0);
        const int second = test.addQuestion(1, u"Второй"_s);
        // The best answer sets the full mark of 7, so 3 points are 42.85714 %. Snapped to 40 % and
        // imported again, that gives 2.8 points, which rounds back to 3, so the copy still
        // matches.
        test.addAnswer(second, u"Три из семи"_s, 3);
        test.addAnswer(second, u"Всё"_s, 7);
        // Numbers 2 and 3 are unused, and the copy must keep this gap, so the file has to carry
        // the empty places as well.
        const int fourth = test.addQuestion(4, u"Четвёртый"_s);
        test.addAnswer(fourth, u"Один"_s, 1);
        test.addAnswer(fourth, u"Другой"_s, 0);
        const QString file = root_->file(u"out.xml"_s);
        const bank::ExportResult exported =
            bank::exportTest(store::testFolder(test.name()), file, Format::MoodleXml);
        QCOMPARE(exported.exported, 3);
        // The parentheses are needed because the preprocessor splits macro arguments at commas
        // inside braces but not inside parentheses.
        QCOMPARE(exported.notes,
                 (QStringList{u"Номер 1, вопрос «Первый <вопрос> & \"кавычки\"»: управляющие "
                              "знаки, которых XML не допускает, удалены"_s,
                              u"Номер 1, вопрос «Второй»: вариант «Три из семи» — 3 из 7 баллов "
                              "(42.85714 %) записан как 40 %"_s,
                              u"Время на ответ в формат вопросов не входит и не выгружено "
                              "(вопросов с ограничением времени: 1)"_s}));

        TestFolder copy(u"Копия"_s);
        bank::importFile(file, store::testFolder(copy.name()), std::nullopt, std::nullopt);
        QStringList expected = contents(test);
        // Only the first line held the two control characters. The export drops them, so they have
        // to go from the expected text too.
        expected[0].remove(u'\u0001').remove(u'\u000B');
        QCOMPARE(contents(copy), expected);
        // contents() compares picture sizes only, so the pixels are compared here. Both sides are
        // converted to one format, because QImage can call equal pixels different when their
        // formats differ.
        QCOMPARE(store::pictureOf(copy.column(u"Question.db"_s, u"Pict"_s)[0].toByteArray())
                     .convertToFormat(QImage::Format_RGB32),
                 store::pictureOf(storedPicture(4, 3)).convertToFormat(QImage::Format_RGB32));
    }

    // Numbers too large to keep as categories close up, and the export says so.
    void hugeNumbersCloseUp() {
        TestFolder test(u"Тест"_s);
        // The larger number is added first, so the result also shows that the export goes by
        // number and not by key: 7 becomes 1 and 2000000000 becomes 2.
        for (const auto& [number, text] :
             {std::pair{2000000000, u"Последний"_s}, std::pair{7, u"Седьмой"_s}}) {
            const int qid = test.addQuestion(number, text);
            test.addAnswer(qid, u"Да"_s, 1);
            test.addAnswer(qid, u"Нет"_s, 0);
        }
        const QString file = root_->file(u"out.xml"_s);
        QCOMPARE(bank::exportTest(store::testFolder(test.name()), file, Format::MoodleXml).notes,
                 QStringList{u"Номера вопросов доходят до чисел больше 10000: в файле они идут "
                             "по порядку без пропусков"_s});
        TestFolder copy(u"Копия"_s);
        bank::importFile(file, store::testFolder(copy.name()), std::nullopt, std::nullopt);
        QCOMPARE(contents(copy),
                 (QStringList{u"1|Седьмой|Да=1;Нет=0"_s, u"2|Последний|Да=1;Нет=0"_s}));
    }

    // GIFT has no scale: with the points of a full answer given, its questions come back the
    // same, special characters, line breaks and a leading bracket too. A weight the format does
    // not accept is snapped and told, and so is the picture it cannot carry.
    void giftRoundTrip() {
        TestFolder test(u"Тест"_s);
        const int first = test.addQuestion(2, u"Знаки ~ = # { } : \\ на месте?"_s, std::nullopt,
                                           storedPicture(2, 2));
        // With 7 as the full mark, -7 is written as -100 % and 3 as 40 %. Importing with 7 points
        // gives -7 and 2.8, which rounds to 3.
        test.addAnswer(first, u"Да: все"_s, 7);
        test.addAnswer(first, u"Часть"_s, 3);
        test.addAnswer(first, u"Нет"_s, -7);
        const int second = test.addQuestion(3, u"[Важно] Первая строка\nвторая"_s);
        // Two answers with the full mark in one question must both come back with 7, and [В] must
        // not be taken for a format name.
        test.addAnswer(second, u"А"_s, 7);
        test.addAnswer(second, u"Б"_s, 7);
        test.addAnswer(second, u"[В]"_s, 0);
        const QString file = root_->file(u"out.gift"_s);
        const bank::ExportResult exported =
            bank::exportTest(store::testFolder(test.name()), file, Format::Gift);
        QCOMPARE(exported.notes,
                 (QStringList{u"Номер 2, вопрос «Знаки ~ = # { } : \\ на месте?»: вариант "
                              "«Часть» — 3 из 7 баллов (42.85714 %) записан как 40 %"_s,
                              u"Номер 2, вопрос «Знаки ~ = # { } : \\ на месте?»: картинку этот "
                              "формат не хранит, она не выгружена"_s}));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The file itself is checked because the round trip cannot tell: the exact 42.85714 %
        // would come back as 3 points just as 40 % does.
        QVERIFY(written.readAll().contains("~%40%Часть\n"));
        TestFolder copy(u"Копия"_s);
        // The numbers start at 2, and the copy, though empty, must get 2 and 3 and not 1 and 2.
        bank::importFile(file, store::testFolder(copy.name()), std::nullopt, 7);
        QStringList expected = contents(test);
        expected[0].remove(u" [picture 2×2]"_s);
        QCOMPARE(contents(copy), expected);
    }

    void formatFromExtensionOrShape_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<std::optional<Format>>("format");
        const QByteArray aiken = "Вопрос?\nA. да\nB. нет\nANSWER: A\n";
        const QByteArray gift = "Вопрос? {=да ~нет}\n";
        QTest::newRow(".xml") << u"a.xml"_s << QByteArray("<quiz/>")
                              << std::optional(Format::MoodleXml);
        QTest::newRow(".gift") << u"a.gift"_s << gift << std::optional(Format::Gift);
        // The extension .txt does not decide between GIFT and Aiken, so this row and the next
        // differ only in their content.
        QTest::newRow(".txt with GIFT") << u"a.txt"_s << gift << std::optional(Format::Gift);
        QTest::newRow(".txt with Aiken") << u"a.txt"_s << aiken << std::optional(Format::Aiken);
        QTest::newRow("no extension, Aiken") << u"a"_s << aiken << std::optional(Format::Aiken);
        // The XML is recognised by its shape even though a line break comes before the
        // declaration.
        QTest::newRow("no extension, XML")
            << u"a"_s << QByteArray("\n<?xml version=\"1.0\"?><quiz/>")
            << std::optional(Format::MoodleXml);
        // An extension that is not known gives no format, even though the content is proper GIFT.
        // Only a missing extension or .txt lets the content decide in these rows.
        QTest::newRow("unknown") << u"a.doc"_s << gift << std::optional<Format>();
    }

    void formatFromExtensionOrShape() {
        QFETCH(QString, path);
        QFETCH(QByteArray, content);
        QFETCH(std::optional<Format>, format);
        // The path is only a name here: no file is written, and the decision rests on the path and
        // the bytes passed in.
        QCOMPARE(bank::formatOf(path, content), format);
    }

    void htmlBecomesOneLineOfText_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // The end of a paragraph becomes a blank, while <br/> becomes a line break that survives
        // the joining of white space. The blanks around the break disappear.
        QTest::newRow("paragraphs and breaks")
            << u"<p>Один</p><p>два <br/> три</p>"_s << u"Один два\nтри"_s;
        // A < before a digit, before a blank or at the very end is text. The result equals the
        // input, so a later > must not close anything either.
        QTest::newRow("a < that opens no tag")
            << u"Is 2<3 and 5>4? <0 < <"_s << u"Is 2<3 and 5>4? <0 < <"_s;
        QTest::newRow("inline tags join")
            << u"<b>Жир</b>ный <i>и</i>&nbsp;курсив"_s << u"Жирный и курсив"_s;
        // Covers named, decimal and hexadecimal references: 8805 is ≥ and hexadecimal 41 is A. The
        // < made from &lt; must not be read as a tag afterwards.
        QTest::newRow("references") << u"a &lt; b &amp;&amp; c &#8805; d &#x41; &laquo;x&raquo;"_s
                                    << u"a < b && c ≥ d A «x»"_s;
        // U+1F600 takes two UTF-16 units in a QString, so a single QChar cannot hold it. The
        // reference to character 1 gives that control character and is not dropped here.
        QTest::newRow("reference beyond the basic plane")
            << u"&#x1F600;&#1;"_s << QString::fromUcs4(U"\U0001F600\u0001");
        QTest::newRow("unknown reference kept") << u"&unknown; &"_s << u"&unknown; &"_s;
        // For these two elements the content goes together with the tags, whereas <b> and <i> lose
        // only their tags.
        QTest::newRow("script and style dropped")
            << u"<style>p{}</style>Текст<script>alert(1)</script>"_s << u"Текст"_s;
        QTest::newRow("white space") << u"\n  много \t\r\n  пробелов  "_s << u"много пробелов"_s;
    }

    void htmlBecomesOneLineOfText() {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(bank::plainTextOfHtml(html), text);
    }

    // The commands print what the editor shows, and fail with a plain message and exit code.
    void commandsReportAndFail() {
        TestFolder test(u"Тест"_s);
        const QString folder = test.name();
        // The test is empty, so the numbers start at 1, and --points 2 gives the right answer 2
        // points, as the first line of the contents shows below.
        CommandRun run = runCommand(bank::importQuestionsCommand,
                                    {fixture(u"aiken_cases.txt"_s), folder, u"--points"_s, u"2"_s});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out,
                 u"Импортировано вопросов: 2. Пропущено: 1\nСтрока 13: вариантов "
                 "ответа больше 8\nИмпортированные вопросы получили номера с 1 по 2: вопросы "
                 "одной категории файла — один номер, из них тестируемому задаётся один\nЗа "
                 "один проход теста тестируемому будет задано вопросов: 2\n"_s);
        QCOMPARE(contents(test)[0],
                 u"1|Какой газ преобладает в атмосфере Земли?|Кислород=0;"
                 "Азот=2;Углекислый газ=0"_s);

        // The format comes from the .gift extension. The file is also the input of several failing
        // calls below, so this export has to come first.
        run = runCommand(bank::exportQuestionsCommand, {folder, u"out.gift"_s});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, u"Выгружено вопросов: 2\n"_s);
        QVERIFY(QFile::exists(u"out.gift"_s));

        // The calls with a bad option use an existing bank and an existing test, so the option is
        // the only reason to fail. Bad usage gives kBadArguments, while a folder, file or format
        // that cannot be handled gives kCommandFailed.
        const struct {
            int (*command)(const QStringList&, shell::CommandOutput&);
            QStringList arguments;
            int code;
            QString err;
        } failures[] = {
            {bank::importQuestionsCommand,
             {u"out.gift"_s},
             shell::kBadArguments,
             u"Нужны два аргумента: ФАЙЛ ПАПКА\n"_s},
            {bank::importQuestionsCommand,
             {u"out.gift"_s, folder, u"--points"_s, u"0"_s},
             shell::kBadArguments,
             u"Параметр --points: нужно целое число от 1 до 1000000\n"_s},
            {bank::importQuestionsCommand,
             {u"out.gift"_s, folder, u"--format"_s, u"doc"_s},
             shell::kBadArguments,
             u"Неизвестный формат «doc»: moodle, gift или aiken\n"_s},
            {bank::importQuestionsCommand,
             {u"out.gift"_s, u"Нет такого"_s},
             shell::kCommandFailed,
             u"Папка «Нет такого» не является тестом: в ней нет таблиц вопросов и ответов\n"_s},
            {bank::importQuestionsCommand,
             {u"missing.xml"_s, folder},
             shell::kCommandFailed,
             u"Не удаётся прочитать файл «missing.xml»\n"_s},
            {bank::importQuestionsCommand,
             {fixture(u"broken.xml"_s), folder},
             shell::kCommandFailed,
             u"Строка 8: нарушена разметка XML (столбец 59). Ничего не импортировано.\n"_s},
            {bank::exportQuestionsCommand,
             {folder, u"out.doc"_s},
             shell::kBadArguments,
             u"Формат файла «out.doc» не распознан: укажите --format moodle или gift\n"_s},
            {bank::exportQuestionsCommand,
             {folder, u"out.txt"_s, u"--format"_s, u"aiken"_s},
             shell::kCommandFailed,
             u"Выгрузка в формат Aiken не поддерживается\n"_s},
        };
        for (const auto& failure : failures) {
            run = runCommand(failure.command, failure.arguments);
            // The message is compared before the code, so a mismatch first shows what the command
            // said. A failed command must also leave the normal output empty.
            QCOMPARE(run.err, failure.err);
            QCOMPARE(run.code, failure.code);
            QVERIFY(run.out.isEmpty());
        }
        // None of the failed commands may have added anything: the two questions from the first
        // import are still the whole test.
        QCOMPARE(contents(test).size(), 2);
    }
};

// The include below brings in the meta-object code that moc generates for BankTest. It is needed
// because a class with Q_OBJECT is defined in this source file and not in a header.
EKZ_TEST_MAIN(BankTest)
#include "test_bank.moc"
