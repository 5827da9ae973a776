#pragma once

#include "core/ui/width_measures.h"

#include <QLabel>

namespace ravolin {

enum class LegalPage;

// "By continuing you agree to the Terms of Service and the Privacy Policy.", centred, key
// "legalNotice"; each link opens its page in the system's browser.
class LegalFooter final : public QLabel {
    Q_OBJECT
public:
    explicit LegalFooter(QWidget* parent = nullptr);

    // What a tap on a link does: open the page (also used by tests in place of a click).
    void openPage(LegalPage page);

    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;

private:
    void showText();

    // The paragraph is a rich text document: each height asked for lays all of it out.
    mutable WidthMeasures<int> m_heights;
};

} // namespace ravolin
