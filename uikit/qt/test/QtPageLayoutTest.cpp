// How the Qt view lays a page out, on the offscreen platform.
#include "uikitqt/QtDialogView.h"
#include "uikitqt/QtSheetView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTabWidget>

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using uikit::ControlKind;

// Labels, their fields and two groups (one of fields, one of radio buttons), with controls before
// and after them; a group with nothing in it between; an edit with its own name.
uikit::DialogSpec Spec() {
    return {"Device",
            0,
            0,
            {{4, ControlKind::Label, "&Alias:"},
             {19, ControlKind::Edit, ""},
             {9, ControlKind::Group, "Device"},
             {1, ControlKind::Label, "&Name:"},
             {10, ControlKind::Edit, ""},
             {2, ControlKind::Label, "&Type:"},
             {11, ControlKind::DropList, ""},
             {12, ControlKind::Check, "&Enabled"},
             {20, ControlKind::Group, "A section"},
             {13, ControlKind::Group, "Mode"},
             {14, ControlKind::Radio, "One"},
             {15, ControlKind::Radio, "Two"},
             {16, ControlKind::Edit, ""},
             {17, ControlKind::Label, "A text below the groups."},
             {3, ControlKind::Label,
              "A sentence long enough to be no caption stands above the field it names."},
             {18, ControlKind::Edit, ""},
             {5, ControlKind::Label, "A hint"},
             {21, ControlKind::Edit, "An edit that shows its own name"}}};
}

// A control's rectangle in the page's coordinates.
QRect Place(const QWidget& page, int id) {
    const auto* w = page.findChild<QWidget*>(QString("control-%1").arg(id));
    if (w == nullptr) return {};
    return {w->mapTo(&page, QPoint(0, 0)), w->size()};
}

// Checks the controls of Spec() as laid out on `p`, given far more room than they need.
void CheckLayout(const QWidget& p) {
    for (const auto& [label, field] :
         {std::pair{4, 19}, std::pair{1, 10}, std::pair{2, 11}, std::pair{15, 16}}) {
        const QRect l = Place(p, label), f = Place(p, field);
        EXPECT_LT(std::abs(l.center().y() - f.center().y()), f.height()) << label;
        EXPECT_LE(l.right(), f.left()) << label;
    }
    EXPECT_GT(Place(p, 15).top(), Place(p, 14).bottom());  // radios one below the other
    EXPECT_LT(Place(p, 3).bottom(), Place(p, 18).top());
    EXPECT_LT(Place(p, 5).bottom(), Place(p, 21).top());
    // An edit's own name stands beside it.
    const auto* own = p.findChild<QWidget*>("caption-21");
    ASSERT_NE(own, nullptr);
    const QRect name(own->mapTo(&p, QPoint(0, 0)), own->size());
    EXPECT_LE(name.right(), Place(p, 21).left());
    EXPECT_LT(std::abs(name.center().y() - Place(p, 21).center().y()), Place(p, 21).height());
    EXPECT_LT(Place(p, 18).top() - Place(p, 3).bottom(), Place(p, 18).height());

    const struct {
        int group;
        std::vector<int> inside;
        std::vector<int> outside;
    } groups[] = {{9, {1, 10, 2, 11, 12}, {19, 14, 17}}, {13, {14, 15, 16}, {10, 17}}};
    for (const auto& g : groups) {
        const QRect frame = Place(p, g.group);
        for (int id : g.inside) EXPECT_TRUE(frame.contains(Place(p, id))) << g.group << " " << id;
        for (int id : g.outside)
            EXPECT_FALSE(frame.intersects(Place(p, id))) << g.group << " " << id;
    }
    // A group without controls is a title with no frame below it.
    EXPECT_LT(Place(p, 20).height(), Place(p, 19).height());
    EXPECT_LT(Place(p, 20).bottom(), Place(p, 13).top());
    // The frame is drawn behind its controls: they keep their own state.
    p.findChild<QWidget*>("control-13")->setEnabled(false);
    EXPECT_TRUE(p.findChild<QWidget*>("control-14")->isEnabled());

    EXPECT_LT(Place(p, 21).bottom(), p.height() / 2);  // the free space below
}

// A dialog with the controls of Spec().
class Model : public uikit::IDialogModel {
public:
    const uikit::DialogSpec& Spec() const override { return m_spec; }
    void OnInitDialog(uikit::IControlPanel&) override {}
    void OnCommand(int id, uikit::IControlPanel&) override {
        if (id == uikit::IDCANCEL) EndDialog(uikit::IDCANCEL);
    }

private:
    uikit::DialogSpec m_spec = ::Spec();
};

void Settle(QDialog& d) {
    d.resize(500, 1000);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

TEST(QtPageLayout, LabelsBesideFieldsGroupsAroundTheirControlsSpaceBelow) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "uikitqt_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    uikit::CPropertyPage page(100, Spec());
    uikit::CPropertySheet sheet("Sheet");
    sheet.AddPage(page);
    uikitqt::RunQtSheet(sheet, [](QDialog& d) {
        Settle(d);
        const QWidget* p = d.findChild<QTabWidget*>("pages")->currentWidget();
        ASSERT_NE(p, nullptr);
        CheckLayout(*p);
        d.reject();
    });

    Model dialog;
    uikitqt::RunQtModal(dialog, [](QDialog& d) {
        Settle(d);
        CheckLayout(d);
        d.reject();
    });
}

}  // namespace
