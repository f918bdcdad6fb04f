// The start-up anchor of bench/startup.sh: the least a Qt Widgets program does to show a
// window, one empty QMainWindow. With --text the window shows one line in a QLabel, so that
// the price of the first text (the font configuration, the font and its shaping), which
// every window that shows a word pays, is measured apart from a program's own.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  if (app.arguments().contains(QStringLiteral("--text")))
    window.setCentralWidget(new QLabel(QStringLiteral("Stiahnuť výpis"), &window));
  window.show();
  return app.exec();
}
