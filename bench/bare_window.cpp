// The start-up anchor of bench/startup.sh: the least a Qt Widgets program does to show a
// window, one empty QMainWindow.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.show();
  return app.exec();
}
