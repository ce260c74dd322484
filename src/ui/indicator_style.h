#pragma once

#include <QProxyStyle>

// Fusion with the client's check boxes and radio buttons: a UI_PRIMARY tick or dot on a
// UI_SURFACE field inside a UI_PRIMARY border (UI_PRIMARY_SOFT while pressed, UI_ROW_ALT and muted
// when disabled). A style sheet can only fill the whole indicator, which hides the tick.
namespace kestrova::ui {

class IndicatorStyle final : public QProxyStyle {
  public:
    IndicatorStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

}  // namespace kestrova::ui
