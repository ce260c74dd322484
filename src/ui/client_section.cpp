#include "ui/client_section.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/client_style.h"
#include "ui/logic/style_sheet.h"

namespace kestrova::ui {

std::string unavailable_section_text(const std::string& label) {
    return "「" + label + "」功能尚未在此版本中提供。";
}

QWidget* UnavailableSection::build(QWidget* parent) {
    auto* area = new QWidget(parent);
    auto* layout = new QVBoxLayout(area);
    auto* title = new QLabel(to_qstring(label_), area);
    set_widget_style(title, styles::TITLE_LABEL);
    auto* note = new QLabel(to_qstring(unavailable_section_text(label_)), area);
    set_widget_style(note, styles::MUTED_LABEL);
    layout->addWidget(title);
    layout->addWidget(note);
    layout->addStretch(1);
    return area;
}

}  // namespace kestrova::ui
