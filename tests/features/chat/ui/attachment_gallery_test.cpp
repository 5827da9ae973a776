#include "attach_ui_host.h"
#include "core/async/detach.h"
#include "core/theme/app_palette.h"
#include "core/theme/chat_colors.h"
#include "core/theme/text_style.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/emoji_picker.h"
#include "features/chat/ui/message_actions.h"
#include "features/media/attachment_views.h"
#include "features/media/media_image_view.h"
#include "features/media/media_viewer_screen.h"
#include "support/fake_time.h"

#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// A landscape picture with a sky, hills and a sun, so that a shot shows where it sits.
QByteArray scenery(QSize size, QColor sky) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, sky);
    gradient.setColorAt(1, sky.lighter(160));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 214, 90));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(size.width() * 0.72, size.height() * 0.3), size.height() * 0.12, size.height() * 0.12);
    painter.setBrush(QColor(58, 140, 92));
    painter.drawEllipse(QRectF(-size.width() * 0.2, size.height() * 0.62, size.width() * 0.9, size.height() * 0.7));
    painter.setBrush(QColor(40, 110, 74));
    painter.drawEllipse(QRectF(size.width() * 0.35, size.height() * 0.55, size.width() * 0.9, size.height() * 0.8));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// A rounded bubble in the chat colours, at the end of the row for my own messages.
class Bubble final : public QWidget {
public:
    Bubble(QWidget* content, bool own, const QString& meta, QWidget* parent = nullptr) : QWidget(parent), m_own(own) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(6, 6, 6, 4);
        column->setSpacing(4);
        column->addWidget(content);
        auto* time = new ThemedText(meta, TextStyle(11), PaletteRole::textSecondary, this);
        if (own) {
            time->setColorOverride(ChatColors::of(parent ? parent : content).ownMeta);
        }
        time->setAlignment(Qt::AlignRight);
        column->addWidget(time);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ChatColors& colors = ChatColors::of(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_own ? colors.ownBubble : colors.otherBubble);
        painter.drawRoundedRect(QRectF(rect()), 18, 18);
    }

private:
    bool m_own;
};

QWidget* row(QWidget* bubble, bool own) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(12, 2, 12, 2);
    if (own) {
        layout->addStretch();
    }
    layout->addWidget(bubble);
    if (!own) {
        layout->addStretch();
    }
    return line;
}

class ChatBackground final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ChatColors::of(this).background); }
};

struct Look {
    bool mongolian;
    bool dark;
    QString suffix() const { return QString(dark ? u"dark"_s : u"light"_s) + u'-' + (mongolian ? u"mn"_s : u"en"_s); }
};

const QList<Look> kLooks{{false, false}, {false, true}, {true, false}, {true, true}};

// Pictures from the files the test wrote, whatever the link.
class FolderImages final : public CachedImageLoader {
public:
    explicit FolderImages(QString folder) : m_folder(std::move(folder)) {}
    QCoro::Task<QByteArray> fetch(const QUrl& url, const QString&) override {
        QFile file(QDir(m_folder).filePath(url.fileName()));
        file.open(QIODevice::ReadOnly);
        co_return file.readAll();
    }

private:
    QString m_folder;
};

QString shot(const QString& name) {
    return screenshotFolder(u"attachments"_s) + u'/' + name + u".png"_s;
}

} // namespace

TEST(AttachmentGallery, ARoomWithAttachmentsUploadingFailedAndSentTheActionSheetAndThePhotoViewer) {
    QTemporaryDir dir;
    const QList<QColor> skies{QColor(92, 150, 220), QColor(240, 150, 120), QColor(120, 100, 200), QColor(80, 180, 200)};
    for (int i = 0; i < skies.size(); ++i) {
        QFile file(dir.filePath(u"p%1.jpg"_s.arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(scenery({800, 600}, skies[i]));
    }
    const auto prepared = [&](int i, ChatMediaKind kind = ChatMediaKind::image) {
        PreparedAttachment item;
        item.kind = kind;
        item.path = dir.filePath(u"p%1.jpg"_s.arg(i));
        item.durationMs = kind == ChatMediaKind::video ? std::optional<qint64>(65'400) : std::nullopt;
        return item;
    };
    const auto outbox = [](PreparedAttachment file) {
        OutboxMedia media;
        media.file = std::move(file);
        return media;
    };
    PreparedAttachment pdf;
    pdf.kind = ChatMediaKind::file;
    pdf.path = dir.filePath(u"report.pdf"_s);
    pdf.name = u"Quarterly report 2026.pdf"_s;
    pdf.size = 1'843'200;

    for (const Look& look : kLooks) {
        AttachUiHost host(look.mongolian, look.dark, {420, 860});
        const AppPalette& palette = AppPalette::of(&host.window());
        const ChatColors& chat = ChatColors::of(&host.window());
        // On my own bubble the file tile is a lighter layer of the bubble, in its text colour.
        const AttachmentColors own{chat.ownText, QColor(255, 255, 255, 46), chat.ownText, chat.ownMeta};
        const AttachmentColors composer{palette.accent, palette.fieldFill, palette.textPrimary, palette.textSecondary};
        const AttachmentColors other{palette.accent, palette.fieldFill, chat.otherText, chat.otherMeta};

        auto* room = new ChatBackground;
        auto* column = new QVBoxLayout(room);
        column->setContentsMargins(0, 12, 0, 0);
        column->setSpacing(6);
        // Sent to me: two photos and a file.
        column->addWidget(row(new Bubble(new MediaTileLayout(
                                             2,
                                             [&](int i) {
                                                 auto* tile = new MediaImageView(MediaImageView::Fit::cover, MediaImageView::Placeholder::greyBox);
                                                 tile->setCornerRadius(12);
                                                 tile->setSource(std::make_shared<LocalFileImage>(dir.filePath(u"p%1.jpg"_s.arg(i + 2))));
                                                 return tile;
                                             }),
                                         false, u"09:12"_s),
                              false));
        column->addWidget(row(new Bubble(new FileAttachmentTile(u"Budget.xlsx"_s, 48'230, other, [] {}, false), false, u"09:13"_s), false));
        // Mine, uploading: three photos and a video with the upload bar.
        column->addWidget(row(new Bubble(new LocalAttachmentPreviews(u"c1"_s,
                                                                     {outbox(prepared(0)), outbox(prepared(1)), outbox(prepared(2)),
                                                                      outbox(prepared(3, ChatMediaKind::video))},
                                                                     0.42, own),
                                         true, u"09:14"_s),
                              true));
        // Mine, failed: a file that did not go.
        column->addWidget(row(new Bubble(new LocalAttachmentPreviews(u"c2"_s, {outbox(pdf)}, std::nullopt, own), true,
                                         localizedText(&host.window(), u"Not sent · tap to retry"_s, u"Илгээгдсэнгүй · дахин оролдох"_s)),
                              true));
        column->addStretch();
        auto* strip = new ComposerAttachmentStrip(composer, [](int) {});
        strip->setAttachments({prepared(1), prepared(3, ChatMediaKind::video), pdf}, true);
        column->addWidget(strip);
        column->addWidget(new EmojiPicker([](const QString&) {}, [] {}));
        host.add(room, 1);
        host.window().resize(420, 860);
        ASSERT_TRUE(waitUntil([&] {
            const QList<MediaImageView*> views = host.window().findChildren<MediaImageView*>();
            return std::all_of(views.begin(), views.end(), [](MediaImageView* v) { return v->phase() != MediaImageView::Phase::loading; });
        }));
        host.settle();
        EXPECT_TRUE(host.window().grab().save(shot(u"room-"_s + look.suffix())));

        // The action sheet over the room.
        auto time = std::make_shared<FakeTime>();
        MessageActions::Parts parts;
        parts.clock = time;
        parts.myId = 1;
        MessageActions actions(room, parts);
        ChatRoom group;
        group.kind = ChatKind::group;
        group.myRole = MemberRole::admin;
        ChatMessage message;
        message.id = u"m1"_s;
        message.senderId = 2;
        message.createdAt = Timestamp::fromDateTime(time->now());
        ChatMedia media;
        media.kind = ChatMediaKind::image;
        message.media = {media};
        detach(actions.openMessageActions(group, message), u"gallery"_s);
        host.sheet();
        host.settle();
        EXPECT_TRUE(host.window().grab().save(shot(u"actions-"_s + look.suffix())));
        host.sheet()->finish(std::nullopt);
        host.settle();

        // The photo viewer on the second of three photos.
        QList<ChatMedia> photos;
        for (int i = 0; i < 3; ++i) {
            ChatMedia photo;
            photo.id = u"v%1"_s.arg(i);
            photo.kind = ChatMediaKind::image;
            photo.url = u"https://cdn/p%1.jpg"_s.arg(i);
            photos << photo;
        }
        auto* viewer = new MediaViewerScreen(
            photos, 1, []() -> QCoro::Task<std::optional<QList<ChatMedia>>> { co_return std::nullopt; }, std::make_shared<FolderImages>(dir.path()),
            {}, &host.window());
        viewer->setGeometry(host.window().rect());
        viewer->show();
        ASSERT_TRUE(waitUntil([&] {
            auto* large = viewer->findChild<MediaImageView*>(u"large-v1"_s);
            return large && large->phase() == MediaImageView::Phase::shown;
        }));
        host.settle();
        EXPECT_TRUE(host.window().grab().save(shot(u"viewer-"_s + look.suffix())));
    }
}
