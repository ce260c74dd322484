#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QWidget>

// The toolkit's floor: only a window of the start-up window's size. With --text it also draws the
// start-up window's Chinese text, which loads a CJK font and accounts for much of the memory.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const bool with_text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QLabel window(with_text ? QString::fromUtf8("Kestrova客户端\n正在启动客户端...") : QString());
    window.setFixedSize(360, 126);
    window.show();
    window.repaint();
    QCoreApplication::processEvents();
    std::quick_exit(0);
}
