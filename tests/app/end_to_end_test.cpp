// The whole application in one process: the real start-up, views and stand-in native libraries
// (simulated cameras), HOME in a temporary folder. One run per process: the clean-up and the
// window service close only once.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include "app/app_startup.h"
#include "app/app_wiring.h"
#include "app/my_app.h"
#include "app/simulation_provider_initializer.h"
#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/window_service.h"
#include "core/app_services/window_service_desktop.h"
#include "core/managers/texture_manager.h"
#include "core/platform/preferences/preference_store.h"
#include "core/platform/state/provider.h"
#include "core/utils/app_logger.h"
#include "core/utils/platform_paths.h"
#include "core/widgets/texture_view.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/presentation/widgets/camera_information.h"
#include "features/camera_management/presentation/widgets/camera_selection_button.h"
#include "features/camera_management/presentation/widgets/camera_selection_dialog.h"
#include "features/camera_preview/presentation/widgets/camera_preview_section.h"
#include "features/camera_preview/presentation/widgets/camera_texture_widget.h"
#include "features/camera_preview/presentation/widgets/fps_display.h"
#include "features/camera_preview/presentation/widgets/streaming_overlay_button.h"
#include "features/camera_preview/widgets/preview_test_support.h"
#include "features/capture_tools/presentation/providers/video_recording_provider.h"
#include "features/capture_tools/presentation/widgets/capture_button.h"
#include "features/capture_tools/presentation/widgets/recording_button.h"
#include "features/preview_overlay/presentation/widgets/grid_toggle_button.h"
#include "features/preview_overlay/presentation/widgets/grid_type_selector.h"
#include "native/ffprobe.h"
#include "presentation/providers/layout_provider.h"
#include "presentation/providers/theme_provider.h"
#include "presentation/screens/home_screen.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/interactive_button.h"
#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/common/window_tool_tips.h"
#include "presentation/widgets/content/settings_and_tools_content.h"
#include "presentation/widgets/content/streaming_format_content.h"
#include "presentation/widgets/dialogs/dialog_test_support.h"
#include "presentation/widgets/dialogs/dialog_title_bar.h"
#include "presentation/widgets/dialogs/theme_selector_dialog.h"
#include "presentation/widgets/layout/layout_column.h"
#include "presentation/widgets/layout/layout_section.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "presentation/widgets/settings_menu/app_settings_menu.h"
#include "presentation/widgets/window/custom_title_bar.h"
#include "presentation/widgets/window/frameless_main_window.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"
#include "support/file_bytes.h"
#include "support/full_disk.h"
#include "support/held_file_system.h"
#include "support/recorder_counts.h"
#include "support/sim_control.h"

namespace kv {
namespace {

class EndToEndTest : public kvtest::AppTestFixture {
 protected:
  void switchTabs() {
    auto layout = ProviderContainer::root().read(layoutProvider);
    for (TabType tab : {TabType::tools, TabType::simulation, TabType::settings}) {
      QTest::mouseClick(homeScreen()->tabButtons()->button(tab), Qt::LeftButton);
      EXPECT_EQ(homeScreen()->currentTab(), tab);
      EXPECT_EQ(layout->currentTab(), tab);
    }
  }

  // The title bar's close button: the clean-up runs, the log is flushed and the process "exits".
  void closeWithTheCloseButton() {
    QTest::mouseClick(homeScreen()->titleBar()->windowButtons()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !exitCodes.empty(); }, 10000));
    kvtest::pump(50);
    EXPECT_EQ(exitCodes, std::vector<int>{0});
  }

  // Files below HOME whose names end with one of `suffixes`.
  QStringList filesEnding(const QStringList& suffixes) const {
    QStringList found;
    QDirIterator it(home.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      for (const QString& suffix : suffixes) {
        if (path.endsWith(suffix, Qt::CaseInsensitive)) found << path;
      }
    }
    return found;
  }

  // The file of the last saved recording, once its recording has stopped.
  static std::optional<std::string> savedVideo() {
    const auto& state = ProviderContainer::root().read(videoRecordingProvider)->state().valueOrNull();
    if (!state || state->isRecording()) return std::nullopt;
    return state->lastRecordedVideoPath;
  }

  // The saved video holds every frame that the recorder was given and did not report dropped, at
  // least one; how many the stream delivered in the time depends on the machine.
  static void expectDeliveredFrames(const kvtest::ProbedVideo& video) {
    const auto counts = kvtest::lastRecordingCounts();
    ASSERT_TRUE(counts.has_value());
    EXPECT_GT(counts->encoded, 0);
    EXPECT_EQ(counts->encoded + counts->dropped, counts->received) << "frames given to the recorder went missing";
    EXPECT_EQ(video.frames, counts->encoded);
  }

  // Waits for the recording to run, then until the camera has served `frames` more frames, however
  // long the machine takes for them.
  static bool recordFrames(const std::string& devicePath, int frames) {
    auto recording = [] {
      const auto& state = ProviderContainer::root().read(videoRecordingProvider)->state().valueOrNull();
      return state && state->isRecording();
    };
    if (!kvtest::waitUntil(recording, 15000)) return false;
    auto served = [&] { return kvtest::SimControl::instance().cameraState(devicePath)["framesServed"].get<int64_t>(); };
    const int64_t start = served();
    return kvtest::waitUntil([&] { return served() - start >= frames; }, 120000);
  }

  // Starts the chosen camera's stream with the play button and waits for its frame rate.
  CameraPreviewSection* startStreamingByPlay() {
    auto* preview = shown<CameraPreviewSection>();
    EXPECT_NE(preview, nullptr);
    if (!preview) return nullptr;
    EXPECT_TRUE(kvtest::waitUntil([&] { return preview->overlayButton()->kind() == OverlayButtonKind::play; }, 10000));
    QTest::mouseClick(preview->overlayButton(), Qt::LeftButton);
    EXPECT_TRUE(kvtest::waitUntil([&] { return preview->fpsDisplay()->text().startsWith("FPS: "); }, 15000));
    return preview;
  }

  // Clicks as a person does: through the window to whatever lies under the pointer.
  void moveInWindow(QWidget* widget, QPoint at) { QTest::mouseMove(window->windowHandle(), widget->mapTo(window, at)); }

  // A resolution of the streaming format panel other than `current`.
  static std::optional<QSize> otherResolution(StreamingFormatContent* formats, QSize current) {
    const QRegularExpression sizeText("^(\\d+) x (\\d+)$");
    for (const auto& item : *formats->resolutionDropdown()->config().items) {
      const auto match = sizeText.match(item.child.text.value_or(""));
      const QSize size = match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
      if (size.isValid() && size != current) return size;
    }
    return std::nullopt;
  }
  // Opens the resolution dropdown and clicks the entry of `size`.
  static void pickResolution(StreamingFormatContent* formats, QSize size) {
    auto* resolutions = formats->resolutionDropdown();
    const QString text = QString("%1 x %2").arg(size.width()).arg(size.height());
    QTest::mouseClick(resolutions, Qt::LeftButton);
    ASSERT_TRUE(resolutions->isMenuOpen());
    const auto& entries = *resolutions->config().items;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].child.text == text) {
        QTest::mouseClick(resolutions->menu()->row(static_cast<int>(i)), Qt::LeftButton);
        return;
      }
    }
    FAIL() << "no entry " << text.toStdString();
  }
};

TEST_F(EndToEndTest, StartUseAndClose) {
  start();
  QElapsedTimer sinceFirstFrame;
  sinceFirstFrame.start();

  // The camera choice opens half a second after the first frame, with the simulated cameras.
  ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() != nullptr; }, 10000));
  EXPECT_GE(sinceFirstFrame.elapsed(), 450);
  CameraSelectionDialog* dialog = openSelectionDialog();
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->areaContent() == "grid"; }, 10000));
  CameraSelectionButton* first = dialog->slot(0);
  ASSERT_TRUE(first->isVisible());
  const QString chosenName = first->deviceName();
  const std::string chosenPath = first->cameraId().toStdString();
  QTest::mouseClick(first, Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() == nullptr; }, 10000));

  // The information panel shows the chosen camera and its format.
  auto* info = shown<CameraInformation>();
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return info->dropdown()->shownText().startsWith(chosenName) && !info->statusView()->fields().empty(); },
      10000))
      << info->dropdown()->shownText().toStdString();
  EXPECT_EQ(info->statusView()->fields().front().first, "Format");
  EXPECT_NE(info->statusView()->fields().front().second, "N/A");

  // Streaming through the play button; the frame-rate label shows the measured rate (how high
  // depends on the machine), never above the format's.
  auto* preview = shown<CameraPreviewSection>();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return preview->overlayButton()->kind() == OverlayButtonKind::play; }, 10000));
  QTest::mouseClick(preview->overlayButton(), Qt::LeftButton);
  const QRegularExpression fpsText("^FPS: (\\d+\\.\\d)$");
  ASSERT_TRUE(kvtest::waitUntil([&] { return preview->fpsDisplay()->currentFps() > 0; }, 15000));
  kvtest::waitUntil(
      [&] {
        const auto shown = fpsText.match(preview->fpsDisplay()->text());
        return shown.hasMatch() && shown.captured(1).toDouble() > 0.0;
      },
      5000);
  const auto fps = fpsText.match(preview->fpsDisplay()->text());
  ASSERT_TRUE(fps.hasMatch()) << preview->fpsDisplay()->text().toStdString();
  EXPECT_GT(fps.captured(1).toDouble(), 0.0);
  EXPECT_LE(fps.captured(1).toDouble(), 65.0);

  // Another resolution while streaming: the stream restarts in it and the picture goes on at the
  // new size.
  auto* formats = shown<StreamingFormatContent>();
  ASSERT_NE(formats, nullptr);
  TextureView* view = preview->textureWidget()->textureView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !view->paintedFrameSize().isEmpty(); }, 10000));
  const QSize sizeBefore = view->paintedFrameSize();
  auto* resolutions = formats->resolutionDropdown();
  const auto& items = *resolutions->config().items;
  const QRegularExpression sizeText("^(\\d+) x (\\d+)$");
  int other = -1;
  QSize sizeAfter;
  for (size_t i = 0; i < items.size() && other < 0; ++i) {
    const auto match = sizeText.match(items[i].child.text.value_or(""));
    const QSize size = match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
    if (size.isValid() && size != sizeBefore) {
      other = static_cast<int>(i);
      sizeAfter = size;
    }
  }
  ASSERT_GE(other, 0) << "one resolution only";
  // Opens the resolution dropdown and clicks the entry of `size`; the picture then has that size.
  const auto chooseResolution = [&](QSize size) {
    const QString text = QString("%1 x %2").arg(size.width()).arg(size.height());
    QTest::mouseClick(resolutions, Qt::LeftButton);
    ASSERT_TRUE(resolutions->isMenuOpen());
    const auto& entries = *resolutions->config().items;
    int row = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].child.text == text) row = static_cast<int>(i);
    }
    ASSERT_GE(row, 0) << text.toStdString();
    QTest::mouseClick(resolutions->menu()->row(row), Qt::LeftButton);
    ASSERT_TRUE(kvtest::waitUntil([&] { return view->paintedFrameSize() == size; }, 15000))
        << view->paintedFrameSize().width() << "x" << view->paintedFrameSize().height();
  };
  chooseResolution(sizeAfter);
  const uint64_t painted = view->paintedSequence();
  ASSERT_TRUE(kvtest::waitUntil([&] { return view->paintedSequence() > painted + 2; }, 10000));
  EXPECT_EQ(resolutions->shownText(), items[static_cast<size_t>(other)].child.text.value_or(""));
  EXPECT_TRUE(CameraStreamManager::instance().isStreaming(chosenPath));

  // On the Tools tab: a snapshot, then a two-second recording; both land in the media folder
  // and decode.
  QTest::mouseClick(homeScreen()->tabButtons()->button(TabType::tools), Qt::LeftButton);
  ASSERT_EQ(shown<CameraPreviewSection>(), preview);
  auto* capture = shown<CaptureButton>();
  ASSERT_NE(capture, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return capture->isCameraReady(); }, 5000));
  QTest::mouseClick(capture->button(), Qt::LeftButton);
  const QStringList pictures{".png", ".jpg", ".jpeg", ".bmp"};
  ASSERT_TRUE(kvtest::waitUntil([&] { return !filesEnding(pictures).isEmpty(); }, 10000));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !capture->isCapturing(); }, 10000));
  const QImage snapshot(filesEnding(pictures).front());
  EXPECT_FALSE(snapshot.isNull()) << filesEnding(pictures).front().toStdString();

  auto* recording = shown<RecordingButton>();
  ASSERT_NE(recording, nullptr);
  const QStringList videos{".mp4", ".mkv", ".avi", ".mov"};
  QTest::mouseClick(recording->toggle(), Qt::LeftButton);
  ASSERT_TRUE(recordFrames(chosenPath, 60));
  QTest::mouseClick(recording->toggle(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return savedVideo().has_value(); }, 60000));
  const std::string firstVideo = *savedVideo();
  EXPECT_EQ(filesEnding(videos), QStringList{QString::fromStdString(firstVideo)});
  const auto video = kvtest::probeVideo(firstVideo);
  ASSERT_TRUE(video.has_value());
  expectDeliveredFrames(*video);
  EXPECT_GT(video->width, 0);

  // A format change during a recording first saves the recording, then changes the format.
  QTest::mouseClick(recording->toggle(), Qt::LeftButton);
  ASSERT_TRUE(recordFrames(chosenPath, 30));
  QTest::mouseClick(homeScreen()->tabButtons()->button(TabType::settings), Qt::LeftButton);
  ASSERT_EQ(shown<StreamingFormatContent>(), formats);
  chooseResolution(sizeBefore);
  ASSERT_TRUE(kvtest::waitUntil([&] { return savedVideo() && *savedVideo() != firstVideo; }, 60000));
  const std::string beforeFormatChange = *savedVideo();
  const auto savedFirst = kvtest::probeVideo(beforeFormatChange);
  ASSERT_TRUE(savedFirst.has_value());
  expectDeliveredFrames(*savedFirst);
  EXPECT_EQ(QSize(savedFirst->width, savedFirst->height), sizeAfter);
  EXPECT_TRUE(CameraStreamManager::instance().isStreaming(chosenPath));

  switchTabs();
  // The preview and its stream outlive the tab changes.
  EXPECT_EQ(shown<CameraPreviewSection>(), preview);
  EXPECT_TRUE(CameraStreamManager::instance().isStreaming(chosenPath));

  // Unplugging the camera during a recording: the stream stops, the video is saved whole and the
  // texture is given back.
  QTest::mouseClick(homeScreen()->tabButtons()->button(TabType::tools), Qt::LeftButton);
  QTest::mouseClick(recording->toggle(), Qt::LeftButton);
  ASSERT_TRUE(recordFrames(chosenPath, 30));
  ASSERT_TRUE(kvtest::SimControl::instance().unplug(chosenPath));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !CameraStreamManager::instance().isStreaming(chosenPath); }, 10000));
  ASSERT_TRUE(kvtest::waitUntil([&] { return savedVideo() && *savedVideo() != beforeFormatChange; }, 60000))
      << filesEnding(videos).join(", ").toStdString();
  const auto cutShort = kvtest::probeVideo(*savedVideo());
  ASSERT_TRUE(cutShort.has_value());
  expectDeliveredFrames(*cutShort);
  EXPECT_EQ(filesEnding(videos).size(), 3);
  ASSERT_TRUE(kvtest::waitUntil([&] { return TextureManager::instance().refCount(chosenPath) == 0; }, 10000));
  QTest::mouseClick(homeScreen()->tabButtons()->button(TabType::settings), Qt::LeftButton);
  closeWithTheCloseButton();

  const QString log = logText();
  EXPECT_TRUE(log.contains("Dependency injection completed successfully")) << log.toStdString();
  EXPECT_TRUE(log.contains("CameraRepositoryImpl=true"));
  EXPECT_TRUE(log.contains("SimulationProviderInitializer: Providers initialized successfully"));
  EXPECT_EQ(log.count("Starting app cleanup process"), 1);
  EXPECT_TRUE(log.contains("All camera streams stopped successfully"));
  EXPECT_TRUE(log.contains("Dependency injection cleaned up successfully"));
  EXPECT_TRUE(log.contains("AppCleanup: Cleanup completed successfully"));
}

// 0xFF242424 at `opacity` over `background`, and whether two colours are within 2 per channel.
QColor darkOver(const QColor& background, double opacity) {
  auto mix = [opacity](int channel) { return qRound(channel * (1 - opacity) + 0x24 * opacity); };
  return QColor(mix(background.red()), mix(background.green()), mix(background.blue()));
}
::testing::AssertionResult sameColour(const QColor& seen, const QColor& expected) {
  if (std::abs(seen.red() - expected.red()) <= 2 && std::abs(seen.green() - expected.green()) <= 2 &&
      std::abs(seen.blue() - expected.blue()) <= 2) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "seen " << seen.name().toStdString() << ", expected "
                                       << expected.name().toStdString();
}

TEST_F(EndToEndTest, SectionsShowEachThemeThroughTheirColours) {
  start();
  chooseFirstCamera();
  auto* content = shown<SettingsAndToolsContent>();
  ASSERT_NE(content, nullptr);
  auto theme = ProviderContainer::root().read(themeProvider);
  for (const ThemeColors& colours : PredefinedThemes::allThemes()) {
    SCOPED_TRACE(colours.name.toStdString());
    kvtest::run(theme->changeTheme(colours));
    ASSERT_TRUE(kvtest::waitUntil([&] { return themeColors() == colours; }, 5000));
    ASSERT_TRUE(kvtest::settle());  // the new style sheets are applied
    const QImage shot = window->grab().toImage();
    auto pixel = [&](QWidget* widget, QPoint at) { return shot.pixelColor(widget->mapTo(window, at)); };
    // Between two sections the column shows the theme's background.
    LayoutColumn* column = nullptr;
    for (LayoutColumn* shownColumn : content->shownColumns()) {
      if (shownColumn->sections().size() >= 2) column = shownColumn;
    }
    ASSERT_NE(column, nullptr);
    LayoutSection* second = column->sectionWidget(column->sections()[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(sameColour(pixel(second, QPoint(100, -4)), colours.primaryColor));
    LayoutSection* section = column->sectionWidget(column->sections().front());
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(sameColour(pixel(section->titleBar(), QPoint(250, 3)), darkOver(colours.primaryColor, 0.3)));
    EXPECT_TRUE(sameColour(pixel(section->contentArea(), QPoint(section->contentArea()->width() - 6, 6)),
                           darkOver(colours.primaryColor, 0.15)));
  }
  closeWithTheCloseButton();
}

TEST_F(EndToEndTest, StopButtonComesBackOnAMoveAndTheFrameRateOutlivesAFormatChange) {
  start();
  chooseFirstCamera();
  CameraPreviewSection* preview = startStreamingByPlay();
  ASSERT_NE(preview, nullptr);
  kvtest::SnackRecorder snacks(preview);
  QWidget* picture = preview->textureWidget();

  // The stop button shows on a move over the picture, hides 3 s after the last move, and a
  // later move brings it back.
  moveInWindow(picture, {picture->width() / 3, picture->height() / 3});
  ASSERT_EQ(preview->overlayButton()->kind(), OverlayButtonKind::stop);
  ASSERT_TRUE(kvtest::waitUntil([&] { return preview->overlayButton()->kind() == OverlayButtonKind::none; }, 10000));
  moveInWindow(picture, {picture->width() / 3 + 10, picture->height() / 3});
  EXPECT_EQ(preview->overlayButton()->kind(), OverlayButtonKind::stop);
  EXPECT_TRUE(preview->overlayButton()->isVisible());

  // The grid types tell their names in a box drawn inside the window, not in a tooltip window of
  // their own (black on an X server without a compositor).
  QTest::mouseClick(preview->gridToggle()->button(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return preview->gridTypeSelector()->isVisible(); }, 5000));
  QWidget* thirds = preview->gridTypeSelector()->cells()[1];
  moveInWindow(thirds, thirds->rect().center());
  ASSERT_TRUE(kvtest::waitUntil([&] { return WindowToolTips::instance()->shownBox() != nullptr; }, 5000));
  EXPECT_EQ(WindowToolTips::instance()->shownText(), "Rule of Thirds");
  EXPECT_EQ(WindowToolTips::instance()->shownBox()->window(), window);
  EXPECT_FALSE(QToolTip::isVisible());
  moveInWindow(picture, {picture->width() / 3, picture->height() / 3});
  EXPECT_EQ(WindowToolTips::instance()->shownBox(), nullptr);

  // Another resolution while streaming: the frame rate is shown again with the new frames.
  auto* formats = shown<StreamingFormatContent>();
  ASSERT_NE(formats, nullptr);
  TextureView* view = preview->textureWidget()->textureView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !view->paintedFrameSize().isEmpty(); }, 10000));
  const QSize first = view->paintedFrameSize();
  const auto second = otherResolution(formats, first);
  ASSERT_TRUE(second.has_value());
  pickResolution(formats, *second);
  ASSERT_TRUE(kvtest::waitUntil([&] { return view->paintedFrameSize() == *second; }, 15000));
  EXPECT_TRUE(kvtest::waitUntil([&] { return preview->fpsDisplay()->text().startsWith("FPS: "); }, 10000));
  EXPECT_NE(preview->overlayButton()->kind(), OverlayButtonKind::play);

  // A restart that the camera refuses is told like any failed start: a red bar, the play
  // button, no frame rate.
  snacks.snacks.clear();
  kvtest::SimControl::instance().failOperation("startStreaming", -5, 1);
  pickResolution(formats, first);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !snacks.snacks.empty(); }, 15000));
  EXPECT_EQ(snacks.snacks.front(), kvtest::red("Camera timeout - please try again"));
  EXPECT_TRUE(kvtest::waitUntil([&] { return preview->overlayButton()->kind() == OverlayButtonKind::play; }, 10000));
  EXPECT_TRUE(kvtest::waitUntil([&] { return preview->fpsDisplay()->text().isEmpty(); }, 10000));
  kvtest::SimControl::instance().clearFaults();
  closeWithTheCloseButton();
}

// In a window larger than the dialog the tab buttons lie on its barrier, where a click only
// closes the dialog.
TEST_F(EndToEndTest, TheSelectionDialogsCloseButtonClosesItAndTheNextTabClickSwitches) {
  start(QSize(1920, 1080));
  ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() != nullptr; }, 10000));
  CameraSelectionDialog* dialog = openSelectionDialog();
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->areaContent() == "grid"; }, 10000));

  clickInWindow(dialog->titleBar()->windowButtons()->closeButton());
  EXPECT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() == nullptr; }, 2000)) << "the close button";
  EXPECT_EQ(homeScreen()->currentTab(), TabType::settings);

  clickInWindow(homeScreen()->tabButtons()->button(TabType::tools));
  EXPECT_EQ(homeScreen()->currentTab(), TabType::tools);
  EXPECT_EQ(ProviderContainer::root().read(layoutProvider)->currentTab(), TabType::tools);
  closeWithTheCloseButton();
}

TEST_F(EndToEndTest, AWidgetSetupClickHidesASectionWithTheMenuOpen) {
  start();
  chooseFirstCamera();
  auto* content = shown<SettingsAndToolsContent>();
  ASSERT_NE(content, nullptr);
  AppSettingsMenu* menu = clickSettingsMenuItem("Widget Setup");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->isWidgetSetupOpen());
  CheckboxMenuItem* controlMode = nullptr;
  for (QWidget* item : menu->widgetSetupPanel()->items()) {
    if (static_cast<CheckboxMenuItem*>(item)->label() == "Control Mode")
      controlMode = static_cast<CheckboxMenuItem*>(item);
  }
  ASSERT_NE(controlMode, nullptr);
  auto controlModeShown = [&] {
    for (LayoutColumn* column : content->shownColumns()) {
      if (auto* section = column->sectionWidget(SectionType::controlMode)) return section->isVisible();
    }
    return false;
  };
  ASSERT_TRUE(controlModeShown());

  clickInWindow(controlMode);
  EXPECT_TRUE(kvtest::waitUntil([&] { return !controlModeShown(); }, 5000));
  EXPECT_TRUE(menu->isMenuOpen());
  EXPECT_TRUE(menu->isWidgetSetupOpen());
  EXPECT_FALSE(controlMode->isChecked());

  clickInWindow(content, QPoint(content->width() - 40, content->height() - 40));
  EXPECT_FALSE(menu->isMenuOpen());
  EXPECT_FALSE(controlModeShown());
  closeWithTheCloseButton();
}

TEST_F(EndToEndTest, AThemeChosenOnAFullDiskIsShownAsNotSavedAndTheStoredPreferencesStay) {
  start();
  chooseFirstCamera();
  // The chosen camera's profile panel has created its store: nothing else writes meanwhile.
  const QString profiles = PlatformPaths::getProfilesFilePath();
  ASSERT_TRUE(kvtest::waitUntil([&] { return QFile::exists(profiles); }, 15000));
  kvtest::SnackbarRecorder snacks(window);
  ASSERT_NE(clickSettingsMenuItem("Color Theme"), nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return shown<ThemeSelectorDialog>() != nullptr; }, 5000));
  ThemeSelectorDialog* dialog = shown<ThemeSelectorDialog>();
  ASSERT_EQ(dialog->cards().size(), 3u);

  // With room on the disk the choice is stored.
  clickInWindow(dialog->cards()[2]);
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->cards()[2]->isCurrent(); }, 5000));
  const QString preferences = PreferenceStore::defaultFilePath();
  const QByteArray stored = kvtest::readFileBytes(preferences);
  ASSERT_TRUE(stored.contains("Mountain Green")) << stored.toStdString();
  EXPECT_TRUE(snacks.messages().empty());

  {
    kvtest::ScopedFullDisk fullDisk;
    ASSERT_TRUE(fullDisk.active());
    clickInWindow(dialog->cards()[1]);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !snacks.messages().empty(); }, 5000));
  }
  ASSERT_EQ(snacks.messages().size(), 1u);
  const kvtest::SnackbarRecorder::Message message = snacks.messages().front();
  EXPECT_TRUE(message.isError);
  EXPECT_TRUE(message.text.startsWith("Failed to save theme: Cannot write preferences file " + preferences + ": "))
      << message.text.toStdString();
  EXPECT_TRUE(dialog->cards()[1]->isCurrent()) << "the theme is still applied for this run";
  EXPECT_EQ(kvtest::readFileBytes(preferences), stored);
  closeWithTheCloseButton();
}

// The preferences file on a file system that does not answer: the chosen theme shows at once and
// the window goes on, and once the write's time limit has passed the window says it was not saved.
TEST_F(EndToEndTest, AThemeChosenWhileThePreferencesFileDoesNotAnswerShowsAtOnceAndIsShownAsNotSaved) {
  start();
  chooseFirstCamera();
  kvtest::SnackbarRecorder snacks(window);
  ASSERT_NE(clickSettingsMenuItem("Color Theme"), nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return shown<ThemeSelectorDialog>() != nullptr; }, 5000));
  ThemeSelectorDialog* dialog = shown<ThemeSelectorDialog>();
  ASSERT_EQ(dialog->cards().size(), 3u);
  const QString preferences = PreferenceStore::defaultFilePath();

  kvtest::HeldFileSystem held({preferences});
  clickInWindow(dialog->cards()[2]);
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->cards()[2]->isCurrent(); }, 5000));
  EXPECT_EQ(ProviderContainer::root().read(themeProvider)->currentTheme().name, "Mountain Green");
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }, 10000));
  EXPECT_FALSE(held.touchedOnWindowThread());
  // The window's thread still answers: another choice shows at once too.
  clickInWindow(dialog->cards()[1]);
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->cards()[1]->isCurrent(); }, 5000));
  EXPECT_TRUE(snacks.messages().empty());

  expireFileWorkForTesting();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !snacks.messages().empty(); }, 5000));
  const kvtest::SnackbarRecorder::Message message = snacks.messages().front();
  EXPECT_TRUE(message.isError);
  EXPECT_EQ(message.text, "Failed to save theme: " + preferences + ": the file system did not answer within 10 s");
  EXPECT_TRUE(dialog->cards()[1]->isCurrent()) << "the theme is still applied for this run";
  held.release();
  kvtest::waitUntilFileWorkEnded();
  closeWithTheCloseButton();
}

}  // namespace
}  // namespace kv
