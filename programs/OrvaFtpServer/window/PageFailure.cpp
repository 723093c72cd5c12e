/*
 * Edits an ordered rule list and its on/off switch as a three-way merge between the state last
 * read, the page's own edits and the running server. The timer and Apply both go through
 * refresh(), which copies the running state under the lock, merges it into workingCopy, moves base
 * forward and redraws the rows. The rows hold the page's order, so code that needs the current
 * rules reads them through storeFailureList() rather than from workingCopy. Apply must run in
 * order: refresh, settle conflicts, read the rows, replace the running rules, refresh again.
 */
#include "PageFailure.h"

#include "../administration/RecordMerge.h"
#include "../records/DataLock.h"

#include "../administration/RuleOperations.h"
#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "DialogFailure.h"
#include "EditConflict.h"
#include "GothicFont.h"
#include "RefusedApply.h"
#include "WindowInstallation.h"
#include "orva3/UtilityDateTime.h"

using namespace CommandId;

namespace {
const char* const NEW_RULE_NAME = "新しい障害";
const char* const DELETE_CAPTION_SUFFIX = "　－ユーザ設定－";
const DWORD BUTTON_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
const DWORD LIST_STYLE = WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS;
}  // namespace

PageFailure::PageFailure() {}

PageFailure::~PageFailure() {}

// Sizes follow the page's client area: a width of 600 puts the buttons at x 490 and gives the list
// 465 pixels, from 15 to 480, so 10 stay free between them. The controls must exist before
// refresh() at the end, which fills the rows and sets the check box.
int PageFailure::processInitDialog()
{
    GothicFont::create(pageFont, GothicFont::NORMAL);
    const SIZE client = clientSize();
    const int width = client.cx;
    const int height = client.cy;
    const int buttonX = width - 110;

    caption.create(window, ID_HEADER, "障害の発生条件を設定して下さい。(上位の条件から評価されます。)", 10, 10, 400,
                   25);
    caption.setFont(pageFont, false);
    enableCheck.create(window, ID_FAILURE_SWITCH, "障害発生を有効にする", 15, 40, 200, 25, BS_AUTOCHECKBOX,
                       BUTTON_BASE);
    enableCheck.setFont(pageFont, false);
    failureList.create(window, ID_FAILURE_LIST, "", 15, 70, width - 135, height - 95, LIST_STYLE, 0);
    failureList.setExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    failureList.createColumns();
    // The list gets the address of the member, so later assignments to workingCopy must go into
    // this same object, as refresh() and settleConflicts() do.
    failureList.setFailureList(&workingCopy);
    failureList.setEnableCheckBox(&enableCheck);
    addButton.create(window, ID_ADD, "追加", buttonX, 80, 60, 23, BS_PUSHBUTTON, BUTTON_BASE);
    addButton.setFont(pageFont, false);
    changeButton.create(window, ID_CHANGE, "変更", buttonX, 130, 60, 23, BS_PUSHBUTTON, BUTTON_BASE);
    changeButton.setFont(pageFont, false);
    deleteButton.create(window, ID_DELETE, "削除", buttonX, 180, 60, 23, BS_PUSHBUTTON, BUTTON_BASE);
    deleteButton.setFont(pageFont, false);
    upButton.create(window, ID_MOVE_UP, "上へ", buttonX, 230, 60, 23, BS_PUSHBUTTON, BUTTON_BASE);
    upButton.setFont(pageFont, false);
    // A pair, closer than the others, yet apart once grown to the
    // desktop's button height.
    downButton.create(window, ID_MOVE_DOWN, "下へ", buttonX, 270, 60, 23, BS_PUSHBUTTON, BUTTON_BASE);
    downButton.setFont(pageFont, false);

    // A new window of the page starts from the running rules.
    ownEdit = false;
    // Cleared together with ownEdit, so that refresh() below takes the running rules unmerged and
    // no question is left over from an earlier window.
    conflicts.clear();
    switchConflict = false;
    watch.start(window);
    refresh();
    return 1;
}

void PageFailure::refresh()
{
    DataFailureList running;
    bool runningSwitch = false;
    {
        // Rules and switch are copied under one lock, so they belong to the same moment. The guard
        // ends with the block, before the merge and the window calls, which work on the copies.
        DataLock::Guard guard(DataLock::get());
        running = dataFailureList;
        runningSwitch = dataConfig.isFailure();
    }
    bool shownSwitch = runningSwitch;
    if (!ownEdit) {
        workingCopy = running;
    } else {
        DataFailureList mine;
        // The page's side is read from the rows, because a move changes only them; merging
        // workingCopy itself would lose the new order.
        storeFailureList(mine);
        std::vector<int> found;
        workingCopy = RecordMerge::failures(base, mine, running, RecordMerge::Winner::MINE, &found);
        noteConflicts(found);
        const bool ownSwitch = enableCheck.getCheck() != 0;
        // The switch counts as the page's own edit only if it differs from the base. With base off
        // and the page on, the page's "on" stays shown; if the running switch also went on, a
        // conflict is noted, but settleConflicts() then finds both equal and does not ask.
        if (ownSwitch != baseSwitch) {
            shownSwitch = ownSwitch;
            switchConflict = switchConflict || runningSwitch != baseSwitch;
        }
    }
    // Only now, since the merge and the switch test above need the old base. The next pass counts
    // both sides' changes from here.
    base = running;
    baseSwitch = runningSwitch;
    enableCheck.setCheck(shownSwitch ? 1 : 0);
    // While the server runs, the buttons stay as notifySetActive() disabled them.
    if (serverStateText != SERVER_STATE_RUNNING) enableButtons(shownSwitch);
    showCopy();
}

void PageFailure::showCopy()
{
    const int row = selectedRow();
    // The id is taken before the rows are emptied, since a row number may mean another rule
    // afterwards. If the selected rule is gone from the copy, no row is selected.
    const int selected = row >= 0 ? failureList.getFailure(row).getId() : -1;
    failureList.deleteAllItems();
    for (const DataFailure& rule : workingCopy.getList()) {
        failureList.addFailure(rule);
        if (rule.getId() == selected)
            failureList.setItemState(failureList.getItemCount() - 1, LVIS_SELECTED | LVIS_FOCUSED,
                                     LVIS_SELECTED | LVIS_FOCUSED);
    }
}

int PageFailure::processTimer(WPARAM timerId, LPARAM)
{
    if (watch.isTimer(timerId) && watch.changed()) refresh();
    return 0;
}

// Expects refresh() to have run just before, so that base holds the running rules. Answering yes
// keeps the page's versions; otherwise the others' versions go into the copy and the rows.
void PageFailure::settleConflicts()
{
    DataFailureList mine;
    storeFailureList(mine);
    std::vector<int> differing;
    std::vector<std::string> names;
    for (int id : conflicts) {
        const DataFailure own = mine.findById(id);
        const DataFailure theirs = base.findById(id);
        // findById() gives a record with another id when the rule is absent, so comparing ids
        // tells whether each side still has it.
        const bool inMine = own.getId() == id;
        const bool inTheirs = theirs.getId() == id;
        // Nothing to ask if both sides deleted the rule or both hold the same content. A rule
        // deleted on one side only does count, and is then named from the side that still has it.
        if (inMine == inTheirs && (!inMine || RecordMerge::sameRule(own, theirs))) continue;
        differing.push_back(id);
        names.push_back(inMine ? own.getName() : theirs.getName());
    }
    const bool ownSwitch = enableCheck.getCheck() != 0;
    const bool switchDiffers = switchConflict && ownSwitch != baseSwitch;
    if (switchDiffers) names.push_back(enableCheck.getText());
    // Cleared before the question, so one Apply asks about a conflict once, whatever the answer.
    conflicts.clear();
    switchConflict = false;
    if (names.empty() || EditConflict::overwrite(window, names)) return;
    // The other's version stays: the copy takes it, and the page shows it.
    for (int id : differing) {
        const DataFailure theirs = base.findById(id);
        // Three cases: a rule the other deleted is removed here, one both have is overwritten, and
        // one deleted only on this page fails the update and comes back at the end of the list.
        if (theirs.getId() != id) {
            mine.remove(id);
        } else if (mine.update(id, theirs) != 1) {
            mine.append(theirs);
        }
    }
    workingCopy = mine;
    if (switchDiffers) enableCheck.setCheck(baseSwitch ? 1 : 0);
    showCopy();
}

void PageFailure::storeFailureList(DataFailureList& target)
{
    // Built apart and assigned last, so target may even be workingCopy, whose maxId is still read
    // before it is replaced. The rows alone cannot give that number: with rules 1, 2 and 3, once 3
    // is deleted they show 2 as the highest.
    DataFailureList ordered;
    for (int row = 0; row < failureList.getItemCount(); ++row) ordered.append(failureList.getFailure(row));
    ordered.setMaxId(workingCopy.getMaxId());
    target = ordered;
}

int PageFailure::processCommand(WORD id, WORD, HWND control)
{
    if (isCommandOf(id, control, ID_ADD, addButton)) {
        addFailure();
    } else if (isCommandOf(id, control, ID_CHANGE, changeButton)) {
        changeFailure();
    } else if (isCommandOf(id, control, ID_DELETE, deleteButton)) {
        deleteFailure();
    } else if (isCommandOf(id, control, ID_MOVE_UP, upButton)) {
        const int row = selectedRow();
        // Rules out the top row and also -1, no selection. The move down needs its own test for
        // -1, which would pass the comparison with the last row.
        if (row > 0) moveFailure(row, row - 1);
    } else if (isCommandOf(id, control, ID_MOVE_DOWN, downButton)) {
        const int row = selectedRow();
        if (row >= 0 && row < failureList.getItemCount() - 1) moveFailure(row, row + 1);
    } else if (control != nullptr && control == enableCheck.getHwnd()) {
        switchFailure();
    }
    return 1;
}

int PageFailure::selectedRow()
{
    return failureList.getNextItem(-1, LVNI_SELECTED);
}

void PageFailure::enableButtons(bool flag)
{
    addButton.enable(flag);
    changeButton.enable(flag);
    deleteButton.enable(flag);
    upButton.enable(flag);
    downButton.enable(flag);
}

void PageFailure::addFailure()
{
    DataFailure rule;
    rule.setName(NEW_RULE_NAME);
    rule.setEnable(true);
    rule.setCondTime(1);
    DialogFailure dialog(getInstance());
    if (dialog.doModal(window, rule) != IDOK) return;
    rule.setCreateDate(orva3::UtilityDateTime::now());
    // The copy takes the rule before the list does, so a refused rule leaves no row behind.
    if (workingCopy.add(rule) != 1) return;
    edited();
    failureList.addFailure(rule);
}

void PageFailure::changeFailure()
{
    const int row = selectedRow();
    if (row < 0) return;
    DataFailure rule = failureList.getFailure(row);
    const int id = rule.getId();
    // As the account dialog: another's edit of the rule that came while the
    // dialog was open is asked about at Apply, not put back.
    const int opened = rule.getVersion();
    DialogFailure dialog(getInstance());
    if (dialog.doModal(window, rule) != IDOK) return;
    rule.setUpdateDate(orva3::UtilityDateTime::now());
    // The timer can run refresh() while the dialog is open, so base may already contain another's
    // edit. The next merge would then see only the page's change. Comparing versions catches it:
    // opened at 3 and now 4 in base, the id is noted for the question at Apply.
    const DataFailure running = base.findById(id);
    if (workingCopy.update(id, rule) != 1) return;
    edited();
    if (running.getId() == id && running.getVersion() != opened) noteConflicts({id});
    failureList.updateFailure(row, rule);
}

void PageFailure::deleteFailure()
{
    const int row = selectedRow();
    if (row < 0) return;
    // The rule is removed from the copy by id, since the rows may be in another order than the
    // copy.
    const int id = failureList.getFailure(row).getId();
    if (messageBox("本当に削除してもよろしいですか？", programTitle + DELETE_CAPTION_SUFFIX,
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (workingCopy.remove(id) != 1) return;
    edited();
    failureList.deleteFailure(row);
}

// Swaps two rows, which equals a move only for neighbours, as processCommand() passes them: from
// A, B, C, a call with 0 and 2 would give C, B, A. The selection goes along, so pressing the
// button again moves the same rule further.
void PageFailure::moveFailure(int from, int to)
{
    // The rows swap their rules; the working copy keeps its own order and
    // the new order reaches the shared list at Apply.
    const DataFailure moved = failureList.getFailure(from);
    const DataFailure other = failureList.getFailure(to);
    failureList.updateFailure(to, moved);
    failureList.updateFailure(from, other);
    failureList.setItemState(from, 0, LVIS_SELECTED | LVIS_FOCUSED);
    failureList.setItemState(to, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    edited();
}

void PageFailure::switchFailure()
{
    edited();
    enableButtons(enableCheck.getCheck() != 0);
}

int PageFailure::processNotify(NMHDR* header)
{
    if (header->hwndFrom == failureList.getHwnd()) return failureList.reflectNotify(header);
    return orva3::windows::PropertyPage::processNotify(header);
}

int PageFailure::notifyApply(NMHDR* header)
{
    // The others' latest edits first, and a question where both changed a
    // rule or the switch.
    refresh();
    // Nothing of the page's own to write; refresh() has already shown the running state.
    if (!ownEdit) {
        isDirty = 0;
        return 0;
    }
    settleConflicts();
    DataFailureList rules;
    storeFailureList(rules);
    // Through the administration operations, as the command line's and the
    // API's edits: the same checks, and a record of each change. On a
    // PostgreSQL store the store takes the rules first; rules it cannot
    // take leave everything as it was, the page still open. Rules and
    // switch change in one step: a session sees both old or both new.
    WindowInstallation installation;
    // Read after settleConflicts(), which may have set the box back to the running switch. The
    // switch joins the change only if it still differs.
    const bool ownSwitch = enableCheck.getCheck() != 0;
    if (ownSwitch != baseSwitch) installation.setFailureSwitch(ownSwitch);
    const AdminOutcome outcome = RuleOperations::replace(installation, rules, &base);
    if (!outcome.done()) {
        const AdminError& refusal = *outcome.refusal;
        // Other refusals are shown by refuseApply() with the list as the control concerned. An
        // unavailable store is no fault of a row, so it gets a plain message, and PSNRET_INVALID
        // keeps the sheet open with the edits in place.
        if (refusal.kind != AdminRefusal::UNAVAILABLE)
            return refuseApply(window, header, WindowInstallation::shown(refusal), failureList.getHwnd());
        messageBox(WindowInstallation::shown(refusal), programTitle, MB_OK | MB_ICONERROR);
        setMessageResult(PSNRET_INVALID);
        return 1;
    }
    // Cleared before refresh(), which would otherwise merge the rows as unapplied edits instead of
    // taking the running rules as they are.
    ownEdit = false;
    isDirty = 0;
    refresh();
    return 0;
}

int PageFailure::notifySetActive(NMHDR*)
{
    if (serverStateText == SERVER_STATE_RUNNING) {
        enableButtons(false);
        enableCheck.enable(false);
    } else {
        enableCheck.enable(true);
        enableButtons(enableCheck.getCheck() != 0);
    }
    return 0;
}
