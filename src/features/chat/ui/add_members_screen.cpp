#include "features/chat/ui/add_members_screen.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/group_rules.h"
#include "features/chat/ui/member_picker.h"
#include "features/media/media_cache_manager.h"
#include "features/people/people_api.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Height of the picker on the page.
constexpr int kPickerHeight = 420;

} // namespace

AddMembersScreen::AddMembersScreen(ProviderContainer& container, Setup setup, std::function<void(QList<qint64>)> onAdd,
                                   QWidget* parent)
    : ConsumerWidget(container, parent), m_setup(std::move(setup)), m_onAdd(std::move(onAdd)) {
    setObjectName(u"AddMembersScreen"_s);
    m_title = new ThemedText(m_setup.title, TextStyle(18, QFont::ExtraBold), PaletteRole::textPrimary, this);
    m_add = dialogButton(QString(), u"addChosen"_s, AppPalette::of(this).accent, this);
    // The page's own button: it goes with the page.
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (m_onAdd) {
            m_onAdd(m_selected);
        }
    });
    m_limit = new ThemedText(QString(), TextStyle(12, QFont::DemiBold), PaletteRole::danger, this);
    m_limit->setObjectName(u"addLimit"_s);
    m_limit->setWordWrap(true);
    m_picker = new MemberPicker(container.read(mediaCacheManagerProvider), this);
    m_picker->setMinimumHeight(kPickerHeight);
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_title, 1);
    bar->addWidget(m_add);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 16, 0);
    column->setSpacing(10);
    column->addLayout(bar);
    column->addWidget(m_limit);
    column->addWidget(m_picker, 1);
    rebuildNow();
}

bool AddMembersScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void AddMembersScreen::rebuild() {
    const AsyncValue<QList<User>>& friends = watch(friendsProvider);
    const QList<User> known = friends.hasValue() ? friends.value() : QList<User>();
    QList<MemberCandidate> candidates = buildMemberCandidates(known, m_setup.rooms);
    candidates.removeIf([this](const MemberCandidate& c) { return m_setup.existing.contains(c.id); });
    const int count = static_cast<int>(m_selected.size());
    const bool over = m_setup.limit < count;
    m_add->setText(localizedText(this, u"Add"_s, u"Нэмэх"_s));
    m_add->setEnabled(count > 0 && !over);
    const std::optional<QString> refusal = addMembersLimitText(appLocalizationsOf(this), m_setup.limit, count);
    m_limit->setText(refusal.value_or(QString()));
    m_limit->setVisible(refusal.has_value());
    m_picker->setList(MemberCandidateList{std::move(candidates), m_selected, [this](QList<qint64> next) {
                                              m_selected = std::move(next);
                                              rebuildNow();
                                          }});
}

QCoro::Task<std::optional<QList<qint64>>> showAddMembersScreen(QWidget* anchor, ProviderContainer& container,
                                                               AddMembersScreen::Setup setup) {
    ModalSheet* sheet = nullptr;
    // Made below anchor, so that it has its texts from the start.
    auto* page = new AddMembersScreen(container, std::move(setup), [&sheet](QList<qint64> chosen) {
        sheet->finish(QVariant::fromValue(chosen));
    }, anchor);
    sheet = ModalSheet::open(anchor, page, ModalSheet::Placement::centre, 0.9);
    const std::optional<QVariant> answer = co_await sheet->result();
    co_return answer ? std::optional<QList<qint64>>(answer->value<QList<qint64>>()) : std::nullopt;
}

} // namespace ravolin
