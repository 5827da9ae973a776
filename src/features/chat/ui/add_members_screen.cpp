/*
 * Shows a full page for picking people to add to a group and hands the choice back to a waiting
 * coroutine. The selection lives in m_selected: the picker reports each change, the page stores it
 * and rebuilds, and rebuild derives the button, the limit text and the picker's list from it.
 * Every way out through the page's controls goes through finish, which calls the Done callback.
 * showAddMembersScreen sets that callback, shows the page and awaits the answer.
 */
#include "features/chat/ui/add_members_screen.h"

#include "core/async/completer.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"
#include "core/ui/full_screen_page.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/chat_room_parts.h"
#include "features/chat/ui/group_rules.h"
#include "features/chat/ui/member_picker.h"
#include "features/media/media_cache_manager.h"
#include "features/people/people_api.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Height of the picker on the page.
constexpr int kPickerHeight = 420;

} // namespace

// onDone may be empty here and be set later through setOnDone, as showAddMembersScreen does
// because its callback needs the page's pointer.
AddMembersScreen::AddMembersScreen(ProviderContainer& container, Setup setup, Done onDone, QWidget* parent)
    : ConsumerWidget(container, parent), m_setup(std::move(setup)), m_onDone(std::move(onDone)) {
    setObjectName(u"AddMembersScreen"_s);
    m_back = new FlatIconButton(AppIcon::arrowBack, 22, QString(), this);
    m_back->setObjectName(u"back"_s);
    // The page's own buttons: they go with the page.
    connect(m_back, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
    m_title = new ThemedText(m_setup.title, TextStyle(18, QFont::ExtraBold), PaletteRole::textPrimary, this);
    m_add = dialogButton(QString(), u"addChosen"_s, AppPalette::of(this).accent, this);
    // m_selected is read at the time of the click, and rebuild keeps the button disabled while the
    // selection is empty or too large.
    connect(m_add, &QPushButton::clicked, this, [this] { finish(m_selected); });
    m_limit = new ThemedText(QString(), TextStyle(12, QFont::DemiBold), PaletteRole::danger, this);
    m_limit->setObjectName(u"addLimit"_s);
    m_limit->setWordWrap(true);
    m_picker = new MemberPicker(container.read(mediaCacheManagerProvider), this);
    m_picker->setMinimumHeight(kPickerHeight);
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_back);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_add);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 16, 0);
    column->setSpacing(10);
    column->addLayout(bar);
    column->addWidget(m_limit);
    column->addWidget(m_picker, 1);
    // The button and the limit label were made with empty texts; this first pass fills them and
    // the picker.
    rebuildNow();
}

bool AddMembersScreen::event(QEvent* event) {
    // The texts are looked up in rebuild, so a new language needs another pass to show.
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void AddMembersScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape is used up here and does not reach the base class.
        finish(std::nullopt);
        return;
    }
    ConsumerWidget::keyPressEvent(event);
}

void AddMembersScreen::paintEvent(QPaintEvent*) {
    // A page hides what lies under it.
    QPainter(this).fillRect(rect(), AppPalette::of(this).background);
}

void AddMembersScreen::finish(std::optional<QList<qint64>> chosen) {
    if (m_onDone) {
        m_onDone(std::move(chosen));
    }
}

void AddMembersScreen::rebuild() {
    const AsyncValue<QList<User>>& friends = watch(friendsProvider);
    // Until the friends have a value, the candidates come from the rooms alone.
    const QList<User> known = friends.hasValue() ? friends.value() : QList<User>();
    QList<MemberCandidate> candidates = buildMemberCandidates(known, m_setup.rooms);
    candidates.removeIf([this](const MemberCandidate& c) { return m_setup.existing.contains(c.id); });
    const int count = static_cast<int>(m_selected.size());
    // Reaching the limit is allowed: with a limit of 3, three chosen people give false and four
    // give true.
    const bool over = m_setup.limit < count;
    m_back->setToolTip(localizedText(this, u"Back"_s, u"Буцах"_s));
    m_back->setAccessibleName(m_back->toolTip());
    m_add->setText(localizedText(this, u"Add"_s, u"Нэмэх"_s));
    m_add->setEnabled(count > 0 && !over);
    const std::optional<QString> refusal = addMembersLimitText(appLocalizationsOf(this), m_setup.limit, count);
    m_limit->setText(refusal.value_or(QString()));
    m_limit->setVisible(refusal.has_value());
    m_picker->setList(MemberCandidateList{std::move(candidates), m_selected, [this](QList<qint64> next) {
                                              // The new selection must be stored before the
                                              // rebuild, which counts m_selected and passes it
                                              // back to the picker.
                                              m_selected = std::move(next);
                                              rebuildNow();
                                          }});
}

QCoro::Task<std::optional<QList<qint64>>> showAddMembersScreen(QWidget* anchor, ProviderContainer& container,
                                                               AddMembersScreen::Setup setup) {
    Completer<std::optional<QList<qint64>>> answer;
    // Made below anchor, so that it has its texts from the start.
    auto* page = new AddMembersScreen(container, std::move(setup), {}, anchor);
    // The page goes once it has its answer; a page that goes without one (its window
    // closed) was left.
    page->setOnDone([answer, page](std::optional<QList<qint64>> chosen) {
        // This must come before the page is deleted: its destroyed signal completes the answer
        // once more with none, and the first completion is the one meant to stand.
        answer.complete(std::move(chosen));
        // Out of sight at once; deleted once the click that ended it is done.
        page->hide();
        page->deleteLater();
    });
    // Covers a page destroyed without finish, for example together with anchor, its parent;
    // without this the coroutine would wait forever.
    QObject::connect(page, &QObject::destroyed, [answer] { answer.complete(std::nullopt); });
    showFullScreenPage(anchor, page);
    co_return co_await answer.future();
}

} // namespace ravolin
