#pragma once

#include "IServerBusiness.h"
#include "clientContext.h"
#include "imageList.h"
#include "versionCheck.h"

#include <QWidget>

namespace Ui {
class TForm1;
}
class QLineEdit;
class TForm3;
class TForm6;

// The sign-in window: the application's main window until a sign-in succeeds.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(ClientContext &context, QWidget *parent = nullptr);
    ~TForm1() override;

    // The window shown after sign-in and its hidden field for the hand-off line.
    void setMainWindow(QWidget *mainWindow, QLineEdit *handOffField);
    void setRegistrationForm(TForm3 *form) { m_registration = form; }
    void setServerDialog(TForm6 *dialog) { m_serverDialog = dialog; }

    // Close and minimise pictures; the registration form borrows picture 0.
    const ImageList &sAlphaImageList1() const { return m_sysButtons; }
    VersionDownload &versionDownload() { return *m_versionDownload; }
    bool signInRunning() const { return m_signingIn; }

    QLineEdit *Edit1() const;
    QLineEdit *Edit2() const;
    Ui::TForm1 &ui() { return *m_ui; }

    void FormShow();
    void sSpeedButton1Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void Label3Click();
    void Label4Click();
    void Label5Click();
    void Label9Click();
    void sImage1Click();
    void sImage2Click();
    void VersionDownload1Complete();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wireControls();
    void loadPictures();
    void startVersionCheck();
    void signInFinished(const QString &reply, const QString &handOffAddress);
    void tell(const QString &text);
    void storeCheckBox(bool userIdBox);

    Ui::TForm1 *m_ui;
    ClientContext &m_ctx;
    IServerBusinessRef m_service; // bound once at creation, kept for the run
    ImageList m_sysButtons;
    VersionDownload *m_versionDownload;
    QWidget *m_mainWindow = nullptr;
    QLineEdit *m_handOffField = nullptr;
    TForm3 *m_registration = nullptr;
    TForm6 *m_serverDialog = nullptr;
    bool m_signingIn = false;
};
