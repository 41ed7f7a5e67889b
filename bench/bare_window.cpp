// The baseline of the start-up benchmark: a plain windowed program that shows the main menu's
// picture (320 × 265) from the current folder and nothing else.
#include <QApplication>
#include <QLabel>
#include <QPixmap>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel picture;
    picture.setPixmap(QPixmap(QStringLiteral("menu.jpg")));
    picture.resize(320, 265);
    picture.show();
    return QApplication::exec();
}
