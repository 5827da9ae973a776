#pragma once

#include "features/calls/call_peer.h"

#include <QDateTime>
#include <QWidget>
#include <memory>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace ravolin {

class BrandMark;
class CallClock;
class ImageSource;
class ThemedText;
class UserAvatar;

// The surface of the call screens in the brand's backdrop colour, with a soft glow
// behind the content (key "callGlow", unless it goes without) and, when asked, the brand
// mark at the top start corner (key "callBrand"). The content fills it.
class CallScreenBackdrop final : public QWidget {
    Q_OBJECT
public:
    CallScreenBackdrop(QWidget* content, bool showBrand, QWidget* parent = nullptr, bool keyedGlow = true);

    void setShowBrand(bool show);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Glow;

    Glow* m_glow;
    QWidget* m_content;
    BrandMark* m_brand;
};

// The peer's avatar in a halo (key "callHalo").
class CallPeerHalo final : public QWidget {
    Q_OBJECT
public:
    explicit CallPeerHalo(QWidget* parent = nullptr);

    void setPeer(const std::optional<CallPeer>& peer, std::shared_ptr<const ImageSource> image);
    UserAvatar* avatar() const { return m_avatar; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UserAvatar* m_avatar;
};

// The peer's name (key "callName") over the call's status (key "callStatus", a live
// region that tells assistive technologies of each change) or, without a status, the
// clock of a connected call (key "callClock").
class CallPeerTitle final : public QWidget {
    Q_OBJECT
public:
    explicit CallPeerTitle(QWidget* parent = nullptr);

    void setPeer(const std::optional<CallPeer>& peer);
    void setStatus(const std::optional<QString>& status, const std::optional<QDateTime>& clockStart);

    ThemedText* name() const { return m_name; }
    ThemedText* status() const { return m_status; }
    // Null while no clock shows.
    CallClock* clock() const { return m_clock; }

protected:
    bool event(QEvent* event) override;

private:
    QVBoxLayout* m_column;
    ThemedText* m_name;
    ThemedText* m_status;
    CallClock* m_clock = nullptr;
};

// The halo over the title, as small as its content.
class CallPeerHeader final : public QWidget {
    Q_OBJECT
public:
    explicit CallPeerHeader(QWidget* parent = nullptr);

    CallPeerHalo* halo() const { return m_halo; }
    CallPeerTitle* title() const { return m_title; }

private:
    CallPeerHalo* m_halo;
    CallPeerTitle* m_title;
};

// The two buttons of a ringing call's view, spread evenly across a row.
QHBoxLayout* spreadButtons(QWidget* first, QWidget* second);

} // namespace ravolin
