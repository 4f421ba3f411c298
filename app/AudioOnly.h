// TAudioOnlyForm: the "Audio Only" overlay shown over the picture during an
// audio recording: a borderless window of white text on a black that is
// keyed out, so that only the text shows.
#pragma once

#include <QLabel>
#include <QWidget>

namespace velmo::app {

class TAudioOnlyForm : public QWidget {
  public:
    explicit TAudioOnlyForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;

    bool StayOnTop() const;
    void SetStayOnTop(bool on);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // A caption re-read from a language module sizes the label and the
    // window again and re-keys the shape.
    void changeEvent(QEvent* event) override;

  private:
    void FitToCaption();
    // Keys out the black: the window's shape is the label's text.
    void UpdateShape();
};

}  // namespace velmo::app
