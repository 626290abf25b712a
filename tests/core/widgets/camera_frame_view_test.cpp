// The frame view that the software-rendering switch picks for the previews, over a scripted
// texture plugin and a frames holder fed by the test.
#include "core/widgets/camera_frame_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

#include "core/managers/texture_manager.h"
#include "core/widgets/software_rendered_camera.h"
#include "core/widgets/texture_view.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/presentation/providers/software_rendering_provider.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/event_loop.h"

namespace {

using Status = kv::CameraFrameView::Status;

constexpr const char* kFramePath = "/dev/video0";
constexpr int kRgbaFormat = 10;

// A parent widget on screen, a texture manager whose textures are made at once, and a frame view
// made under the switch's setting.
class FrameViewScene {
 public:
  // The order matters: the variable and the provider override are in place before the view is
  // made, so the choice of view and its frames holder both come from this scene. The parent is
  // already shown at 160 x 90, which lets the tests check visibility and geometry.
  explicit FrameViewScene(bool softwareRendering) {
    if (softwareRendering) qputenv("KOVIRA_SOFTWARE_RENDERING", "1");
    scope.container().overrideProvider(kv::softwareRenderingFramesProvider, [this](kv::Ref& ref) {
      return kv::SoftwareRenderingFramesNotifier::create(ref, &manager);
    });
    parent.resize(160, 90);
    parent.show();
    view = kv::createCameraFrameView(&parent, [this](Status status) { statuses.push_back(status); });
  }
  // The view goes first, while the container and the textures still exist. It also has to go
  // before the members do: statuses is declared after view and so is destroyed earlier, which
  // would leave the status callback with a dead vector. Unsetting the variable lets the next scene
  // start with the switch off.
  ~FrameViewScene() {
    view.reset();
    scope.container().disposeAll();
    qunsetenv("KOVIRA_SOFTWARE_RENDERING");
  }

  void showCamera() { view->showCamera(textures, kFramePath); }
  void makeTexture() { textureId = kvtest::run(textures.getTextureForCamera(kFramePath, 64, 36)); }
  // Hands the holder a solid RGBA frame of the camera, as the stream manager does.
  void sendFrame(QRgb colour) {
    QImage image(64, 36, QImage::Format_RGBA8888);
    image.fill(QColor::fromRgb(colour));
    // This constructor copies the pixels, so the bytes do not depend on the image. A row is 64 x 4
    // = 256 bytes without padding, which makes 256 x 36 = 9,216 bytes a frame.
    const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()),
                           static_cast<qsizetype>(image.sizeInBytes()));
    // The id is dereferenced without a check, so makeTexture has to run before the first frame is
    // sent.
    scope.container()
        .read(kv::softwareRenderingFramesProvider)
        ->_onFrameReceived(*textures.getUniqueIdForDevicePath(kFramePath), bytes, 64, 36, kRgbaFormat, 30);
  }

  // Declared before the scope, and so destroyed after it, because the provider override hands out
  // a pointer to this manager.
  kv::CameraStreamManager manager{kv::CameraStreamEnvironment{}};
  kvtest::RootScope scope;
  kv::TextureManager textures{kv::TextureManager::Backend{
      []() -> QCoro::Task<> { co_return; }, [](int, int, int) -> QCoro::Task<std::int64_t> { co_return 7; }, {}}};
  std::optional<std::int64_t> textureId;
  QWidget parent;
  std::unique_ptr<kv::CameraFrameView> view;
  std::vector<Status> statuses;
};

TEST(CameraFrameViewTest, SwitchPicksTheViewThatShowsTheCamera) {
  struct Case {
    bool softwareRendering;
    std::vector<Status> beforeTexture;
    std::vector<Status> afterTexture;
  };
  // Each showCamera call adds one status. With textures the second call already reaches shown;
  // with software rendering it stops at noFrame, and shown follows only when a frame has come.
  const Case cases[] = {{false, {Status::noTexture}, {Status::noTexture, Status::shown}},
                        {true, {Status::noCameraId}, {Status::noCameraId, Status::noFrame}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.softwareRendering ? "software rendering" : "textures");
    FrameViewScene scene(c.softwareRendering);
    scene.showCamera();
    EXPECT_EQ(scene.statuses, c.beforeTexture);
    scene.makeTexture();
    ASSERT_EQ(scene.textureId, std::optional<std::int64_t>(7));
    scene.showCamera();
    EXPECT_EQ(scene.statuses, c.afterTexture);
    if (c.softwareRendering) {
      EXPECT_EQ(scene.view->softwareView(), nullptr);  // nothing painted before the first frame copy
      scene.sendFrame(0xFFFF0000);
      // The view reports shown some time after sendFrame returns, so the event loop has to run
      // until then.
      ASSERT_TRUE(kvtest::waitUntil([&] { return scene.statuses.back() == Status::shown; }));
    }
    QWidget* shown = c.softwareRendering ? static_cast<QWidget*>(scene.view->softwareView())
                                         : static_cast<QWidget*>(scene.view->textureView());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->geometry(), scene.parent.rect());
    // Only the chosen kind of view is ever made.
    EXPECT_EQ(c.softwareRendering ? static_cast<QWidget*>(scene.view->textureView())
                                  : static_cast<QWidget*>(scene.view->softwareView()),
              nullptr);
    if (!c.softwareRendering) {
      EXPECT_EQ(scene.view->textureView()->textureId(), 7);
    }
  }
}

TEST(CameraFrameViewTest, ClearedSoftwareViewIgnoresLaterFramesAndFollowsTheParentsSize) {
  FrameViewScene scene(true);
  scene.makeTexture();
  scene.showCamera();
  scene.sendFrame(0xFFFF0000);
  // Waiting for the picture lets the first conversion finish; otherwise it could still raise the
  // counter noted further down.
  ASSERT_TRUE(kvtest::waitUntil([&] { return scene.view->softwareView() && scene.view->softwareView()->picture(); }));
  // This pointer is used again after clear(), so the test relies on clear() hiding the widget
  // without deleting it.
  kv::SoftwareRenderedCamera* painted = scene.view->softwareView();

  scene.parent.resize(320, 180);
  scene.view->fillParent();
  EXPECT_EQ(painted->geometry(), QRect(0, 0, 320, 180));

  scene.view->clear();
  EXPECT_FALSE(painted->isVisible());
  // Both counts are taken after clear(), so that whatever clear() itself reports is not blamed on
  // the later frame.
  const std::size_t heard = scene.statuses.size();
  const int conversions = painted->conversionsDone();
  scene.sendFrame(0xFF00FF00);
  // Gives a conversion or status caused by the green frame 50 ms to appear; without the pause the
  // checks could pass merely because no event had been handled yet.
  kvtest::pump(50);
  EXPECT_FALSE(painted->isVisible());
  EXPECT_EQ(scene.statuses.size(), heard);
  // The new frame copy is not converted.
  EXPECT_FALSE(painted->isConverting());
  EXPECT_EQ(painted->conversionsDone(), conversions);
}

}  // namespace
