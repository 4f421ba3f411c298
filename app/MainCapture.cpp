// TMainForm's capture actions: photo, video and audio with review, save and
// delete.
#include "Main.h"

namespace velmo::app {

void TMainForm::PhotoAction(bool) {}
void TMainForm::VideoAction(bool) {}
void TMainForm::AudioAction(bool) {}
void TMainForm::PreviewBtnClick() {}
void TMainForm::SaveBtnClick() {}
void TMainForm::DeleteBtnClick() {}
void TMainForm::RecTimerTimer() {}
void TMainForm::DirectShow1RecordDiskFull() {}
void TMainForm::DirectShow1RecordFileLimit() {}

}  // namespace velmo::app
