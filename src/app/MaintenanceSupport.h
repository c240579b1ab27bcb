#pragma once
// What the two maintenance dialogs share: they refuse to run under a running batch (a prune would
// commit inside the batch's transaction, a compaction would replace the file under it), report a
// failure the same way, and end in the same footer bar. File > Open refuses under a batch the same
// way.
#include <QString>
#include <functional>
#include <initializer_list>

class QPushButton;
class QWidget;

// True while a batch runs; an empty function means never.
using TBatchBusy = std::function<bool()>;

inline const QString BatchBusyMessage = QStringLiteral(
    "ランキングデータの処理中は実行できません。\r\n処理が終わってから、もう一度実行してください。");

// When a batch runs: says so in a warning box and returns true.
bool RefuseWhileBatchRuns(QWidget* Parent, const TBatchBusy& Busy);
// The error box with "エラーが発生しました。\r\n" and the message of the exception being handled
// (call from inside a catch block).
void ShowMaintenanceFailure(QWidget* Parent);
// A bar across the foot of a fixed-size dialog: the left buttons, a gap, the right buttons.
// Returns the bar's height.
int PlaceFooterBar(QWidget* Dialog, QWidget* Bar, std::initializer_list<QPushButton*> Left,
                   std::initializer_list<QPushButton*> Right);
