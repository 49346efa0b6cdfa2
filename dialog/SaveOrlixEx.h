// The one dialog of Save As Orlix PDF and its controller.
//
// SaveOrlixEx stays thin: each operation reads its controls and hands the work to the subsystem
// that owns it (Choices.h for what is remembered, presets/ for the catalogue and descriptions,
// destination/ for output paths and existing files, handoff/ for the editor). Everything runs
// on the main thread; panels and alerts go through the platform's scriptable seam.
#pragma once

#include "destination/CustomSavePanelDelegate.h"
#include "destination/Destination.h"
#include "dialog/DialogWidgets.h"
#include "handoff/EditorRequest.h"
#include "platform/Platform.h"
#include "request/Request.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class SaveAsOrlixPDF;
}

// The fixed list titles, as translation keys.
namespace titles {
inline constexpr const char* kOverwrite =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Overwrite existing file");
inline constexpr const char* kNumericSuffix =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Add a numeric suffix");
inline constexpr const char* kPromptUser = QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Prompt User");
inline constexpr const char* kInsertBefore =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Insert before existing file");
inline constexpr const char* kInsertAfter =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Insert after existing file");
inline constexpr const char* kPromptForFileName =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Prompt for file name");
inline constexpr const char* kDefaultDescription = QT_TRANSLATE_NOOP(
    "SaveAsOrlixPDF", "These settings have been optimized to balance print quality and file size.");
inline constexpr const char* kDescriptionAreaName =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Description of the selected settings");
inline constexpr const char* kNoDocument =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "No document: there is nothing to convert.");
inline constexpr const char* kDocumentName = QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Document: %@");
inline constexpr const char* kOnlyLastConverted = QT_TRANSLATE_N_NOOP(
    "SaveAsOrlixPDF", "%n documents were handed over at once; only the last one, “%@”, is "
                      "converted.");
inline constexpr const char* kPrinted = QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "printed");
inline constexpr const char* kPrintedDocumentOf =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Printed document %@ of %@.");
inline constexpr const char* kNextComesAfter =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The next one comes when this one is saved or cancelled.");
inline constexpr const char* kPrintedWaiting =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Printed documents waiting after this one: %@.");
inline constexpr const char* kCannotConvert =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” cannot be converted to PDF.");
inline constexpr const char* kPrintInstead = QT_TRANSLATE_NOOP(
    "SaveAsOrlixPDF", "To make a PDF of it, print it from the application that shows it.");
inline constexpr const char* kNotSavedIn =
    QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The PDF could not be saved in the folder “%@”. Choose "
                                        "another folder, or change the choices, and press OK.");
} // namespace titles

class SaveOrlixEx : public QDialog
{
    Q_OBJECT
public:
    using SourcePathProvider = std::function<std::optional<platform::Path>()>;

    explicit SaveOrlixEx(QWidget* parent = nullptr);
    ~SaveOrlixEx() override;

    // Where Edit and OK read the source document from: the application delegate's filePath.
    void setSourcePathProvider(SourcePathProvider provider) { m_sourcePath = std::move(provider); }

    // Where the source stands among the printed documents the dialog takes in turn.
    struct PrintJobTurn
    {
        bool sourceIsJob = false;
        int done = 0;    // printed documents done with before the source
        int waiting = 0; // printed documents waiting behind it
    };
    using PrintJobTurnProvider = std::function<PrintJobTurn()>;
    void setPrintJobTurnProvider(PrintJobTurnProvider provider)
    {
        m_printJobTurn = std::move(provider);
    }
    // Asked when the dialog is done with its document; true when another document is now the
    // source, which the dialog then shows, false when the program is to end.
    using DocumentDoneHandler = std::function<bool(handoff::DocumentEnd)>;
    void setDocumentDoneHandler(DocumentDoneHandler handler)
    {
        m_documentDone = std::move(handler);
    }

    // Fills the lists and restores the remembered choices: once, after the providers are set
    // and the editor is known to be installed (handoff::CheckEditorInstalled).
    void setUp();

    void DefaultSettingsSelected();
    void CancelBtnClicked();
    void OKBtnClicked();
    void GetSettingTabSelected();
    bool GetDestFilePath(platform::Path& destination, const platform::Path& sourcePath);
    void BrowseBtnClicked();
    void AddItemForTargetFolderPopUpButton(const platform::Path& path);
    void FileExistsBtnClicked();
    void SetBtnEnabled();
    void TargetFileBtnClicked();
    void AddItemForTargetFilePopUpButton(const platform::Path& path);
    bool IfFileExistAlert(const platform::Path& path);
    // Shows the light bulb drawn for the palette the dialog is painted with.
    void AppearanceChanged();
    void EditBtnClicked();
    void UpdateDefSettingsBox();
    // Rebuilds the preset list and selects `title` in it; the remembered preset when it is not
    // listed.
    void UpdateDefaultBox(const QString& title);
    // Shows the source document (or that there is none) in the document line; `handedOver` is
    // how many documents arrived together with it. A change is announced to screen readers.
    void SourceDocumentChanged(int handedOver = 1);
    // Shows, under the output choices, the file OK will write as they stand now.
    void ShowPlannedOutput();
    // Done with the document (`status` is how its run ended): the dialog comes back for the next
    // one, or the program ends, with the first failing status of its runs.
    void DocumentDone(handoff::DocumentEnd end, int status = 0);
    // The editor could not save in `failedFolder` and the user asked for another folder: the
    // dialog shows again with the same document and choices, and says why.
    void ComeBackForAnotherFolder(const platform::Path& failedFolder);

    QLabel* m_BulbViewRef() const { return m_BulbView; }

    // For tests and the accessibility tree: the controls by their roles.
    QComboBox* presetList() const { return m_DefaultSettings; }
    QCheckBox* viewCheckBox() const { return m_ViewCheckBox; }
    QComboBox* targetFolderList() const { return m_TargetFolder; }
    QComboBox* fileExistsList() const { return m_FileExists; }
    QComboBox* targetFileList() const { return m_TargetFile; }
    QPushButton* targetFolderButton() const { return m_TargetFolderBtn; }
    QPushButton* targetFileButton() const { return m_TargetFileBtn; }
    QPushButton* editButton() const;
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;
    QLabel* descriptionLabel() const { return m_MulitilineLab; }
    DescriptionArea* descriptionArea() const { return m_DescriptionArea; }
    DocumentLine* documentLine() const { return m_DocumentLine; }
    QLabel* documentNote() const { return m_DocumentNote; }
    SummaryLine* plannedOutputLine() const { return m_PlannedOutput; }
    // The narrowest the dialog becomes, whatever it shows; the user may make it wider.
    int designWidth() const { return m_designWidth; }
    // The target-folder list's "Remove from List": enabled while an added folder is selected.
    QAction* removeFolderAction() const { return m_RemoveFolderAction; }
    // Takes the selected added folder off the list and out of the remembered ones.
    void RemoveSelectedTargetFolder();
    const platform::Path& selectPath() const { return m_SelectPath; }
    const QString& pendingPresetTitle() const { return m_nstrSaveFilePath; }
    void setPendingPresetTitle(const QString& title) { m_nstrSaveFilePath = title; }
    CustomSavePanelDelegate* savePanelDelegate() const { return m_SavePanelDelegate.get(); }

public Q_SLOTS:
    // Escape and the window's close button mean Cancel.
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitToContents();
    void ShowDescription(const QString& description);
    void SetPathItem(QComboBox* box, const QString& title);
    std::optional<platform::Path> sourcePath() const;
    platform::OpenPanelRequest targetFilePanelRequest() const;
    destination::DestinationInputs destinationInputs(const platform::Path& sourcePath) const;
    request::ExistingFile selectedPolicy() const;
    void beginBrowsePanel(const platform::OpenPanelRequest& request,
                          void (SaveOrlixEx::*add)(const platform::Path&));

    std::unique_ptr<Ui::SaveAsOrlixPDF> m_ui;
    QPointer<QLabel> m_MulitilineLab;
    QPointer<DescriptionArea> m_DescriptionArea;
    QPointer<DocumentLine> m_DocumentLine;
    QPointer<QLabel> m_DocumentNote;
    QPointer<SummaryLine> m_PlannedOutput;
    QPointer<QAction> m_RemoveFolderAction;
    int m_designWidth = 0;
    bool m_fitted = false;
    // The folder the last OK's PDF could not be saved in; empty once OK is pressed again.
    platform::Path m_failedFolder;
    QPointer<QComboBox> m_DefaultSettings;
    QPointer<QCheckBox> m_ViewCheckBox;
    QPointer<QComboBox> m_TargetFolder;
    QPointer<QComboBox> m_FileExists;
    QPointer<QComboBox> m_TargetFile;
    QPointer<QPushButton> m_TargetFileBtn;
    QPointer<QPushButton> m_TargetFolderBtn;
    platform::Path m_SelectPath;
    // The title of a preset to select after the next rebuild of the list, not a path: the name
    // is the one the dialog's design gives it.
    QString m_nstrSaveFilePath;
    std::unique_ptr<CustomSavePanelDelegate> m_SavePanelDelegate;
    QPointer<QLabel> m_BulbView;

    SourcePathProvider m_sourcePath;
    PrintJobTurnProvider m_printJobTurn;
    DocumentDoneHandler m_documentDone;
    int m_exitStatus = 0;
};
