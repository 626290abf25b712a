/*
 * Declares where the control panel gets its sections from: static functions without state, each of
 * which creates a new widget for a camera. They form three sets, for UVC, for ISP and for no
 * camera, and the caller picks a set and arranges its widgets. With the default null parent the
 * caller owns the result and must give it a parent or delete it.
 */
#pragma once

#include <QWidget>

#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

// Enough for returning pointers. Code that uses the results as QWidget must include the full
// headers, since the conversion needs the complete class.
class IspExposureExpandableControlSection;
class UnifiedExpandableControlSection;

// The sections of the control mode panel, each with its title, mode toggle, sliders and flags.
struct ControlSectionFactory {
  // None of these functions checks the camera's control mode, so the caller must choose between
  // the UVC and the ISP set.
  static UnifiedExpandableControlSection* createUvcWhiteBalanceSection(const CameraEntity& camera,
                                                                       QWidget* parent = nullptr);
  static UnifiedExpandableControlSection* createUvcExposureSection(const CameraEntity& camera,
                                                                   QWidget* parent = nullptr);
  static UnifiedExpandableControlSection* createUvcImageAdjustSection(const CameraEntity& camera,
                                                                      QWidget* parent = nullptr);
  static UnifiedExpandableControlSection* createIspWhiteBalanceSection(const CameraEntity& camera,
                                                                       QWidget* parent = nullptr);
  // The eHDR section for an eHDR camera, else the disabled one, closed.
  static QWidget* createIspEhdrSection(const CameraEntity& camera, QWidget* parent = nullptr);
  // Returns a different class from the other sections; they have only QWidget in common here.
  static IspExposureExpandableControlSection* createIspExposureSection(const CameraEntity& camera,
                                                                       QWidget* parent = nullptr);
  static UnifiedExpandableControlSection* createIspImageAdjustSection(const CameraEntity& camera,
                                                                      QWidget* parent = nullptr);
  static UnifiedExpandableControlSection* createIspRegionOfInterestSection(const CameraEntity& camera,
                                                                           QWidget* parent = nullptr);
  // Grey placeholders while no camera is selected; they read and write nothing.
  static UnifiedExpandableControlSection* createDisabledUvcWhiteBalanceSection(const CameraEntity& camera,
                                                                               QWidget* parent = nullptr);
  static UnifiedExpandableControlSection* createDisabledUvcExposureSection(const CameraEntity& camera,
                                                                           QWidget* parent = nullptr);
  static UnifiedExpandableControlSection* createDisabledUvcImageAdjustSection(const CameraEntity& camera,
                                                                              QWidget* parent = nullptr);
};

}  // namespace kv
