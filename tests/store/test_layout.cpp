/*
 * Checks the helpers that settle how stored data is laid out: the header before a stored bitmap,
 * the folders that count as tests, and the paths below the data root. The picture cases build
 * their input from bmpOf, header and sample, and compare bytes or pixels. The folder and path
 * cases work in a TemporaryDataRoot, which has to exist before store::dataRoot or a path helper is
 * asked.
 */
#include <QBuffer>
#include <QScopeGuard>
#include <QtEndian>

#include "data_root.h"
#include "store/graphic.h"
#include "store/layout.h"
#include "test_main.h"

using testsupport::TemporaryDataRoot;

namespace {

QByteArray bmpOf(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return bytes;
}

// Lays out eight bytes in little-endian order: count in bytes 0 and 1, type in 2 and 3, size in 4
// to 7. header(1, 0x0100, 70) gives 01 00 00 01 46 00 00 00.
QByteArray header(quint16 count, quint16 type, quint32 size) {
    QByteArray bytes(8, '\0');
    auto* data = reinterpret_cast<uchar*>(bytes.data());
    qToLittleEndian(count, data);
    qToLittleEndian(type, data + 2);
    qToLittleEndian(size, data + 4);
    return bytes;
}

QImage sample() {
    QImage picture(5, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The blue pixel stands left of the middle column, so a picture mirrored sideways or with red
    // and blue swapped differs from the sample.
    picture.setPixel(1, 1, qRgb(0, 0, 255));
    return picture;
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void pictureHeaderIsSkippedOnlyWhenWholeAndConsistent_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("bitmap");
        const QByteArray bmp = bmpOf(sample());
        const auto size = quint32(bmp.size());
        QTest::newRow("header and bitmap") << header(1, 0x0100, size) + bmp << bmp;
        QTest::newRow("bare bitmap") << bmp << bmp;
        QTest::newRow("count 2") << header(2, 0x0100, size) + bmp << header(2, 0x0100, size) + bmp;
        QTest::newRow("other type")
            << header(1, 0x0200, size) + bmp << header(1, 0x0200, size) + bmp;
        // One byte more than follows the header is enough to make it inconsistent, and the value
        // then comes back whole.
        QTest::newRow("size too large")
            << header(1, 0x0100, size + 1) + bmp << header(1, 0x0100, size + 1) + bmp;
        QTest::newRow("header of an empty bitmap") << header(1, 0x0100, 0) << QByteArray();
        // The length is given because the text holds zero bytes, at the first of which it would
        // otherwise end.
        QTest::newRow("shorter than a header")
            << QByteArray("\x01\x00\x00", 3) << QByteArray("\x01\x00\x00", 3);
    }
    void pictureHeaderIsSkippedOnlyWhenWholeAndConsistent() {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, bitmap);
        QCOMPARE(store::bitmapOf(value), bitmap);
    }

    void storedPictureRoundTrips() {
        const QByteArray value = store::graphicValue(sample());
        QCOMPARE(store::bitmapOf(value).left(2), QByteArray("BM"));
        QCOMPARE(store::pictureOf(value).convertToFormat(QImage::Format_RGB32), sample());
        QVERIFY(store::pictureOf(QByteArray()).isNull());
    }

    void listedAndUsableTests() {
        TemporaryDataRoot root;
        root.writeFile("complete/Question.db");
        root.writeFile("complete/ANSWER.DB");
        root.writeFile("no-answers/question.DB");
        root.writeFile("plain-file");
        root.makeFolder("empty");
        root.makeFolder(".hidden");
        root.writeFile(".hidden/Question.db");
        root.writeFile("read-only/Question.db");
        QFile::setPermissions(root.file("read-only"), QFile::ReadOwner | QFile::ExeOwner);
        // Declared after root, so it runs before root is destroyed, also when a check returns
        // early. Files in a folder without write permission could not be deleted.
        const auto writable = qScopeGuard([&] {
            QFile::setPermissions(root.file("read-only"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        QStringList listed;
        for (const os::Entry& entry : os::listFolder(store::dataRoot()))
            if (store::isListedTest(entry)) listed << entry.name;
        listed.sort();
        QCOMPARE(listed, (QStringList{"complete", "no-answers", "read-only"}));
        // The same whether or not this process may write the folder.
        QVERIFY(store::isListedTest({"read-only", os::Directory | os::ReadOnly}));
        QVERIFY(!store::isListedTest({"read-only", os::Directory | os::ReadOnly | os::Hidden}));
        QVERIFY(!store::isListedTest({"read-only", os::Directory | os::Archive}));
        QVERIFY(store::isUsableTest("complete"));
        QVERIFY(!store::isUsableTest("no-answers"));
    }

    void pathsStartAtTheCurrentDirectory() {
        TemporaryDataRoot root;
        QCOMPARE(store::testFolder("Тест"), root.path() + "/Тест");
        QCOMPARE(store::testFolderForShell("Тест"), root.path() + "/Тест/");
        QCOMPARE(store::helpPage("main.html"), root.path() + "/HtmlHelp/main.html");
        QCOMPARE(store::relativeToRoot("Тест", store::kAnswerTable), QString("Тест/Answer.db"));
        TemporaryDataRoot moved;
        // The second root takes effect at once, so the path must be worked out anew at each call.
        QCOMPARE(store::testFolder("Тест"), moved.path() + "/Тест");
    }
};

EKZ_TEST_MAIN(LayoutTest)
#include "test_layout.moc"
