#pragma once
// Texts of the account import and the log-in launch, to the character. The
// messages exist in Russian only and are shown whatever the language.

namespace kestrow::autologin {

// The import dialog (DirSelectClick): title by language, filter, extension.
inline constexpr char kImportTitleRussian[] = "Выберите txt файл с аккаунтами";
inline constexpr char kImportTitleEnglish[] =
    "Choose txt file with accounts";  // any other language
inline constexpr char kImportFilter[] = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
inline constexpr char kImportDefaultExtension[] = "txt";

inline constexpr char kMessageNotTxt[] = "Укажите txt файл.";
inline constexpr char kMessageUnreadable[] = "Не удалось прочитать txt файл.";

// StartAccount's failure: followed by the client's relative path.
inline constexpr char kMessageCannotFind[] = "Невозможно найти: ";

// The caption of the import row (DirSelect01), Russian and English.
inline constexpr char kAdvancedUsersRussian[] = "Для опытных пользователей";
inline constexpr char kAdvancedUsersEnglish[] = "For advanced users";

// The two patch variants (cbSelectAutoLogin): the design-time texts, which
// stay for a language other than 0 and 1, and those of each language.
struct VariantTexts {
    const char* first;
    const char* second;
};
inline constexpr VariantTexts kVariantTextsDesign{"Classic", "Interlude"};
constexpr VariantTexts VariantTextsFor(int language) {
    return language == 0   ? VariantTexts{"Новый патч IL", "Старый патч IL"}
           : language == 1 ? VariantTexts{"New Patch IL", "Old Patch IL"}
                           : kVariantTextsDesign;
}

// The import row's caption by language (0 Russian, anything else English).
constexpr const char* AdvancedUsersText(int language) {
    return language == 0 ? kAdvancedUsersRussian : kAdvancedUsersEnglish;
}

// The import dialog's title for a language (0 Russian, anything else English).
constexpr const char* ImportDialogTitle(int language) {
    return language == 0 ? kImportTitleRussian : kImportTitleEnglish;
}

}  // namespace kestrow::autologin
