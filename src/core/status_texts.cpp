/*
 * Maps status ids to their Russian or English texts and carries the current id between threads and
 * the user-interface side. setStatus only stores an id in the shared state. Later, getStatus turns
 * the stored id, language and read-only count into g_msg, so the text follows the language current
 * when it is shown, not when the id was set.
 */
#include "core/status_texts.h"

#include <array>

#include "core/launcher_state.h"

namespace kestrow::core {
namespace {

struct StatusPair {
    const char* russian;
    const char* english;
};

// Each text as the user sees it; the two languages are not always translations.
constexpr std::array<StatusPair, kLastStatusId + 1> kStatusTexts = {{
    {"Скачиваю", "Download"},                                                                 // 0
    {"Updater готов к работе!", "Checking successfully completed!"},                          // 1
    {"Произошла ошибка, попробуйте позже.", "An error occurred, try again later."},           // 2
    {"Идет проверка файлов, пожалуйста подождите.", "Scan of files, please wait."},           // 3
    {"Все файлы успешно обновлены, приятной игры!", "All files were successfully updated!"},  // 4
    {"Отмена", "Cancel"},                                                                     // 5
    {"Вы отменили выполнение обновлений.", "You canceled Updates."},                          // 6
    {"Клиент не нуждается в обновлении.", "Your patch is up to date."},                       // 7
    {"Ошибка, пожайлуйста попробуйте позже.", "Error, please try late again!"},               // 8
    {"Обновляю", "Updating"},                                                                 // 9
    {"Проверка версии программы...", "Checking program version..."},                          // 10
    {"Произошла ошибка обновления программы.", "An error occurred while trying to update."},  // 11
    {"Обновляется программа Updater, ожидайте...", "Wait for the software update!"},          // 12
    {"Сейчас программа перезагрузится...", "The program restart now."},                       // 13
    {"Запущен процесс L2, закройте и обновитесь.",
     "To start the process of L2, and close the Update."},                                    // 14
    {"Обновление клиента, временно недоступно!", "Client update, temporarily unavailable!"},  // 15
}};

constexpr const char* kUpToDateWithReadOnlyRu = "Клиент не нуждается в обновлении. (";
constexpr const char* kUpToDateWithReadOnlyRuEnd = ")";

}  // namespace

std::optional<std::string> StatusText(int id, int language, int filesOnlyRead) {
    // This range check is what keeps the array index below in bounds.
    if (id < kFirstStatusId || id > kLastStatusId)
        return std::nullopt;
    const StatusPair& pair = kStatusTexts[static_cast<size_t>(id)];
    switch (language) {
        case kLanguageRussian:
            // Only Russian carries the count: with 3 read-only files, id 7 gives the up-to-date
            // text, an opening bracket, 3 and a closing bracket. English id 7 is always the plain
            // text.
            if (id == kStatusUpToDate && filesOnlyRead != 0) {
                return kUpToDateWithReadOnlyRu + std::to_string(filesOnlyRead) +
                       kUpToDateWithReadOnlyRuEnd;
            }
            return pair.russian;
        case kLanguageEnglish:
            return pair.english;
        default:
            return std::nullopt;
    }
}

void setStatus(int msg) {
    Launcher().messageId.store(msg);
}

void getStatus() {
    LauncherState& state = Launcher();
    if (auto text =
            StatusText(state.messageId.load(), state.language.load(), state.g_nFilesOnlyRead)) {
        state.g_msg = std::move(*text);
    }
}

int getLanguage() {
    return Launcher().language.load();
}

}  // namespace kestrow::core
