// The object that lays out a view's descendants by the constraints installed on the view.
#pragma once

#include "MurvaneUI/Views/Constraints/ConstraintSolver.h"
#include "MurvaneUI/Views/Constraints/LayoutConstraint.h"

#include <QObject>
#include <QSize>

#include <map>
#include <vector>

namespace murvane {

namespace Layout {
// A view's name in log messages: its class and object name.
[[nodiscard]] QString debugName(const QWidget *view);
} // namespace Layout

// A child object of its host view that watches the host (resize, show, layout requests) and the
// views its constraints name, keeps one incremental solver, and sets the frames of the views that
// are laid out by constraints. Host coordinates: the host's own rectangle is (0, 0, width, height).
class ConstraintLayout final : public QObject
{
public:
    // The host's layout; created on demand when `create` is set.
    static ConstraintLayout *of(const QWidget *host, bool create = false);
    ~ConstraintLayout() override;

    [[nodiscard]] QWidget *host() const { return m_host; }
    [[nodiscard]] QList<LayoutConstraintPtr> constraints() const;

    void install(const LayoutConstraintPtr &constraint);
    // Own-size constraints of a view without a parent, kept until it gets one.
    static void park(const LayoutConstraintPtr &constraint);
    static void unpark(LayoutConstraint *constraint);
    [[nodiscard]] static QList<LayoutConstraintPtr> parked(const QWidget *view);
    // The view that held them is gone: they are no longer active.
    static void endParked(const QList<LayoutConstraintPtr> &constraints);
    void uninstall(LayoutConstraint *constraint);
    void update(LayoutConstraint *constraint);

    // Re-reads the views (size hints, frames kept by hand, direction) and sets the laid-out frames.
    void layoutNow();
    void setNeedsLayout();
    // The smallest size of the host that its constraints allow (none when none names the host).
    [[nodiscard]] QSize fittingSize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ConstraintLayout(QWidget *host);

    // One solver constraint kept in step with a wanted form: changed constants are patched,
    // anything else is removed and added again.
    struct Slot
    {
        std::optional<ConstraintSolver::ConstraintId> id;
        ConstraintSolver::Expression expression;
        ConstraintSolver::Relation relation = ConstraintSolver::Relation::equal;
        double strength = 0;
        bool tried = false;
        bool reported = false; // its conflict has been logged
    };
    enum class Mode { host, fixed, laidOut };
    struct Member
    {
        QWidget *view = nullptr;
        ConstraintSolver::Variable x = 0, y = 0, width = 0, height = 0;
        Mode mode = Mode::laidOut;
        int references = 0;
        std::vector<Slot> slots; // frame stays or size-hint and size-limit constraints
    };
    struct Installed
    {
        LayoutConstraintPtr constraint;
        Slot slot;
    };

    // True when the solver holds it; false when a required one had to be left out.
    bool setSlot(Slot &slot, const ConstraintSolver::Expression &expression, ConstraintSolver::Relation relation,
                 double strength);
    void release(Slot &slot);
    Member &member(QWidget *view);
    void dropReference(QWidget *view);
    enum class Phase { required, weak, all };
    void syncMember(Member &member, Phase phase);
    ConstraintSolver::Expression expression(const LayoutConstraint &constraint);
    void addAttribute(ConstraintSolver::Expression &expression, QWidget *view, LayoutAttribute attribute,
                      double factor);
    void syncInstalled(Installed &installed);
    void removeInstalled(size_t index);
    void viewDestroyed(QObject *view);
    bool contains(const QWidget *view) const;
    void prepare();
    void notifyOuter();
    QRect solvedFrame(const Member &member) const;

    // The members in the map's order, for the passes over all of them on every resize (walking the
    // map's nodes cost more than the rest of such a pass); rebuilt after members come or go.
    const std::vector<Member *> &orderedMembers();

    QWidget *m_host;
    ConstraintSolver m_solver;
    std::map<QWidget *, Member> m_members;
    std::vector<Member *> m_ordered;
    bool m_orderedValid = false;
    std::vector<Installed> m_installed;
    bool m_layoutPosted = false;
    bool m_inLayout = false;
    bool m_retryBroken = false;
    bool m_inFitting = false;
    // Something besides the host's size may have changed since the views were last read: a
    // constraint, a view's size hint, font, properties or parent. While it is clear and the host is
    // shown (Qt reports size-hint changes only to visible parents), a new size re-solves the host's
    // size and the frames kept by hand alone.
    bool m_needsRead = true;
    // The frames set by the last pass, for a host of this size, are still in place.
    bool m_framesSet = false;
    QSize m_laidOutSize;
};

} // namespace murvane
