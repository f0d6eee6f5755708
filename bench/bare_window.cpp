// The start-up baseline: the least a Qt program with Vorlo's window shape
// does before its first paint, a main window holding eight empty tab pages at
// the same size.
#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    auto *tabs = new QTabWidget(&window);
    for (const char *caption :
         {"MCHP", "EEPROM", "GOUT GINP", "OPC", "SBR", "RX LOG", "COMMAND", "ADC"})
        tabs->addTab(new QWidget, QString::fromLatin1(caption));
    window.setCentralWidget(tabs);
    window.resize(491, 420);
    window.show();
    return app.exec();
}
