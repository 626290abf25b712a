// Start-up time: from starting the process to the home screen's first frame, against a bare Qt
// widget program started the same way in the same run. Both programs print "KOVIRA_FIRST_FRAME"
// once their first frame is painted, and exit; the time is taken from the spawn to that line.
//
//   build/bin/startup_bench                  (QT_QPA_PLATFORM defaults to offscreen)
//   build/bin/startup_bench --bare-window    (the bare program itself)

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

extern char** environ;

namespace {

class BareWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::darkBlue);
    if (reported_) return;
    reported_ = true;
    // Once the frame is done, as the application reports its own.
    QTimer::singleShot(0, []() {
      std::printf("KOVIRA_FIRST_FRAME\n");
      std::fflush(stdout);
      std::_Exit(0);
    });
  }

 private:
  bool reported_ = false;
};

int runBareWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  BareWindow window;
  window.setWindowTitle("KoviraViewer");
  window.setMinimumSize(1280, 720);
  window.show();
  return app.exec();
}

std::string directoryOf(const char* path) {
  std::string text = path;
  const auto slash = text.rfind('/');
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

std::string g_self;
std::string g_viewer;
std::string g_home;

// Milliseconds from the spawn to the first-frame line; negative when the program failed.
double timeToFirstFrame(const std::vector<std::string>& command) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);

  const auto begin = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return -1;
  }
  std::string text;
  char buffer[256];
  double elapsed = -1;
  while (true) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.find("KOVIRA_FIRST_FRAME") != std::string::npos && text.find('\n') != std::string::npos) {
      elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
      break;
    }
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "ratio" compares the means; "median_ratio" the medians, which one stalled round on a busy
// machine moves less.
void BM_StartupToFirstFrame(benchmark::State& state) {
  std::vector<double> bare, app;
  for (auto _ : state) {
    const double bareMs = timeToFirstFrame({g_self, "--bare-window"});
    const double appMs = timeToFirstFrame({g_viewer});
    if (bareMs < 0 || appMs < 0) {
      state.SkipWithError("a program did not report its first frame");
      return;
    }
    bare.push_back(bareMs);
    app.push_back(appMs);
  }
  if (app.empty()) return;
  const double bareMean = std::accumulate(bare.begin(), bare.end(), 0.0) / static_cast<double>(bare.size());
  const double appMean = std::accumulate(app.begin(), app.end(), 0.0) / static_cast<double>(app.size());
  state.counters["bare_ms"] = bareMean;
  state.counters["app_ms"] = appMean;
  state.counters["ratio"] = appMean / bareMean;
  state.counters["median_ratio"] = median(app) / median(bare);
}
BENCHMARK(BM_StartupToFirstFrame)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return runBareWindow(argc, argv);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("KOVIRA_EXIT_AFTER_FIRST_FRAME", "1", 1);
  // A data folder of its own, so the run starts like a first start.
  QTemporaryDir home;
  home.setAutoRemove(true);
  g_home = home.path().toStdString();
  setenv("HOME", g_home.c_str(), 1);
  char self[4096] = {0};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  g_self = length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string(argv[0]);
  g_viewer = directoryOf(g_self.c_str()) + "/kovira_viewer";

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
