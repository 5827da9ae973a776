#pragma once

#include "core/async/lifetime.h"
#include "core/ui/image_source.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

class ProgressSpinner;

// A picture read from a file on the worker pool; its key is the path.
class LocalFileImage final : public ImageSource {
public:
    explicit LocalFileImage(QString path) : m_path(std::move(path)) {}
    QString key() const override { return QStringLiteral("file:") + m_path; }
    QCoro::Task<QByteArray> loadBytes() const override;

private:
    QString m_path;
};

// Shows one picture, decoded off the UI thread at the size it is shown. Until it is
// there the view shows its placeholder; when it cannot be had, its failure look and
// onFailed runs once per source.
class MediaImageView : public QWidget {
    Q_OBJECT
public:
    // How the picture fills the view: cut to cover it, or whole inside it.
    enum class Fit { cover, contain };
    // What shows while loading and after a failure.
    enum class Placeholder {
        // A faint grey box in both cases.
        greyBox,
        // A centred spinner while loading, a 48 px broken-image mark at 54 % white after.
        viewer,
    };
    enum class Phase { loading, shown, failed };

    MediaImageView(Fit fit, Placeholder placeholder, QWidget* parent = nullptr);
    ~MediaImageView() override;

    // Loads source (none shows the failure look); a source of the same key as the one
    // shown is not loaded again.
    void setSource(std::shared_ptr<const ImageSource> source);
    void setOnFailed(std::function<void()> onFailed) { m_onFailed = std::move(onFailed); }
    void setCornerRadius(qreal radius);

    // Draws the picture scale times larger, moved by offset, about the view's centre.
    void setZoom(qreal scale, QPointF offset);
    qreal zoomScale() const { return m_zoom; }

    Phase phase() const { return m_phase; }
    const QImage& image() const { return m_image; }
    // Where the picture is drawn, in the view's coordinates (for a contained picture,
    // inside the view).
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> load(std::shared_ptr<const ImageSource> source, int cap);
    void setPhase(Phase phase);

    Fit m_fit;
    Placeholder m_placeholder;
    qreal m_radius = 0;
    qreal m_zoom = 1;
    QPointF m_offset;
    std::shared_ptr<const ImageSource> m_source;
    QImage m_image;
    Phase m_phase = Phase::loading;
    std::function<void()> m_onFailed;
    ProgressSpinner* m_spinner = nullptr;
    // Made anew for each source, so that a superseded load ends quietly; cut with the view.
    std::optional<Lifetime> m_load;
};

} // namespace ravolin
