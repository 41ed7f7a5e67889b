// The baseline of the start-up benchmark: a plain windowed program that shows what the main
// menu's first paint shows, and nothing else: a 320 × 265 picture from the current folder and,
// over its lower left corner, the hint in red, wrapped at the same width in the same font. The
// text is part of the work: the first text a program shows makes Qt read the system's fonts.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPixmap>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel picture;
    picture.setPixmap(QPixmap(QStringLiteral("menu.jpg")));
    picture.resize(320, 265);

    QLabel hint(QStringLiteral("Нажмите \"H\" для получения справки"), &picture);
    QFont font = hint.font();
    font.setFamily(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    hint.setFont(font);
    hint.setWordWrap(true);
    hint.setAutoFillBackground(true);
    QPalette red = hint.palette();
    red.setColor(QPalette::WindowText, Qt::red);
    hint.setPalette(red);
    hint.setGeometry(0, 216, 89, hint.heightForWidth(89));

    picture.show();
    return QApplication::exec();
}
