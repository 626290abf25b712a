#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("KoviraViewer");
  window.setMinimumSize(1280, 720);
  window.resize(1280, 720);
  window.show();
  return app.exec();
}
