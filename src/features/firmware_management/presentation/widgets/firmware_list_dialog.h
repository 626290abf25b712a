#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/async.h"
#include "core/platform/state/provider.h"
#include "features/firmware_management/domain/entities/firmware_item_entity.h"
#include "features/firmware_management/domain/entities/firmware_type.h"
#include "features/firmware_management/domain/usecases/get_firmware_file_extensions_usecase.h"
#include "presentation/widgets/dialogs/overlay_dialog.h"

class QLabel;
class QVBoxLayout;

namespace kv {

class ThemedTextButton;
class DialogThemedTextButton;

// One row of the release list, highlighted while selected or hovered. The list takes the keyboard
// as one control: Tab stops on the selected row only, the keyboard on a row selects it, and Up,
// Down, Home and End ask for another row (the dialog selects it and moves the keyboard there).
class FirmwareVersionRow : public QWidget {
  Q_OBJECT
 public:
  FirmwareVersionRow(QString text, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  // Also makes the selected row the list's Tab stop.
  void setLook(bool selected, bool hovered, const QColor& hoverColor);
  QColor background() const { return background_; }
  QColor textColor() const { return textColor_; }
  int textWeight() const { return weight_; }

 Q_SIGNALS:
  void tapped();
  void hoverChanged(bool hovered);
  // The keyboard came to this row.
  void focused();
  // A key asks for the row `rows` below (above when negative); `toEnd` asks for the last or first.
  void stepRequested(int rows, bool toEnd);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  QSize sizeHint() const override;

 private:
  QString text_;
  QColor background_ = Qt::transparent;
  QColor textColor_;
  int weight_ = 400;
};

// The catalogue's releases of one firmware kind and module: versions on the left, the selected
// release's date and notes on the right; "Save As", "Update to This Version" and "Custom
// Firmware Update". Closes when developer mode is switched.
class FirmwareListDialog : public OverlayDialog {
  Q_OBJECT
 public:
  static constexpr int kContentWidth = 886;
  static constexpr int kContentHeight = 566;
  static constexpr QRgb kBorderColor = 0xFFF56323;
  static constexpr QRgb kRowTextColor = 0xFF224E73;

  FirmwareListDialog(QWidget* context, std::vector<FirmwareItemEntity> items, std::string moduleName,
                     FirmwareType firmwareType, std::optional<std::string> currentVersion);
  ~FirmwareListDialog() override;

  // The release installed by "Update to This Version", else none.
  static QCoro::Task<std::optional<FirmwareItemEntity>> show(QWidget* context, std::vector<FirmwareItemEntity> items,
                                                             std::string moduleName, FirmwareType firmwareType,
                                                             std::optional<std::string> currentVersion);
  Completer<std::optional<FirmwareItemEntity>> result() const { return result_; }

  // "1.7.0 (beta) (current)".
  static QString rowText(const FirmwareItemEntity& item, const std::optional<std::string>& currentVersion);
  // The file name a release's URL ends in, and the extension offered for it.
  static std::pair<QString, QString> saveName(const std::string& url);

  QLabel* titleLabel() const { return title_; }
  const std::vector<FirmwareVersionRow*>& rows() const { return rows_; }
  const std::optional<FirmwareItemEntity>& selected() const { return selected_; }
  QLabel* releaseDateLabel() const { return releaseDate_; }
  QWidget* saveAsLink() const { return saveAs_; }
  QWidget* detailsPane() const { return details_; }
  QWidget* emptyView() const { return empty_; }
  ThemedTextButton* updateButton() const { return update_; }
  DialogThemedTextButton* customButton() const { return custom_; }
  std::vector<QLabel*> noteLabels() const { return notes_; }

  void select(int index);
  QCoro::Task<> saveAs();
  QCoro::Task<> updateToSelected();
  QCoro::Task<> customUpdate();

 private:
  void buildList(QVBoxLayout* column);
  void refreshSelection();
  void finish(std::optional<FirmwareItemEntity> result);

  std::vector<FirmwareItemEntity> items_;
  std::string moduleName_;
  FirmwareType firmwareType_;
  std::optional<std::string> currentVersion_;
  std::optional<FirmwareItemEntity> selected_;
  std::optional<int> hovered_;
  GetFirmwareFileExtensionsUseCase extensions_;
  bool offline_ = false;
  bool downloading_ = false;  // "Save As" downloads a release; Escape leaves the dialog open
  Completer<std::optional<FirmwareItemEntity>> result_;

  QLabel* title_ = nullptr;
  std::vector<FirmwareVersionRow*> rows_;
  QWidget* details_ = nullptr;
  QWidget* empty_ = nullptr;
  QLabel* releaseDate_ = nullptr;
  QWidget* saveAs_ = nullptr;
  QWidget* notesBox_ = nullptr;
  QVBoxLayout* notesColumn_ = nullptr;
  std::vector<QLabel*> notes_;
  ThemedTextButton* update_ = nullptr;
  DialogThemedTextButton* custom_ = nullptr;
  ProviderSubscription developerMode_;
};

}  // namespace kv
