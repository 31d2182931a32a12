// Every text the program shows to report a failure, exactly as the user sees it.
// "%s" and "%d" are filled in with Format() below.
#pragma once

#include <stdexcept>
#include <string>

namespace vq::msg {

inline constexpr const char* kAppTitle = "Velquor";

// Number conversion.
inline constexpr const char* kNotAFloat = "'%s' は浮動小数点数ではありません";
inline constexpr const char* kNotAnInteger = "'%s' は整数ではありません";

// Opening a picture.
inline constexpr const char* kCannotOpenFile = "ファイル %s は開けません";
inline constexpr const char* kJpegError = "JPEG エラー #%d";
// libjpeg's code followed by the reason, for the codes a user meets; other codes keep
// the bare number above.
inline constexpr const char* kJpegErrorWithReason = "JPEG エラー #%d: %s";
inline constexpr const char* kJpegReasonNotJpeg = "JPEG ファイルではありません";
inline constexpr const char* kJpegReasonEmptyFile = "ファイルが空です";
inline constexpr const char* kJpegReasonEndedEarly = "ファイルが途中で終わっています";
inline constexpr const char* kJpegReasonReadFailed = "ファイルを読み込めません";
inline constexpr const char* kJpegReasonPrecision = "%d ビット精度の JPEG には対応していません";
inline constexpr const char* kJpegReasonArithmetic = "算術符号化の JPEG には対応していません";
inline constexpr const char* kJpegReasonNoArithTable = "算術符号化の表が定義されていません";
inline constexpr const char* kJpegReasonProcess = "対応していない JPEG の符号化方式です";
inline constexpr const char* kJpegReasonColourSpace = "対応していない色空間です";
inline constexpr const char* kJpegReasonTooBig = "画像の幅か高さが %d ピクセルを超えています";
inline constexpr const char* kJpegReasonNoImage = "画像データがありません";
inline constexpr const char* kJpegReasonEmptyImage = "画像の幅、高さまたは色成分の数が 0 です";
inline constexpr const char* kJpegReasonBadHeader = "ヘッダーが壊れています";
inline constexpr const char* kJpegReasonNoHuffTable = "ハフマン表が定義されていません";
inline constexpr const char* kJpegReasonBadHuffTable = "ハフマン表が壊れています";
inline constexpr const char* kJpegReasonNoQuantTable = "量子化表が定義されていません";
inline constexpr const char* kJpegReasonBadData = "画像データが壊れています";
// Number of colour components, then the most libjpeg handles.
inline constexpr const char* kJpegReasonComponentCount = "色成分が %d 個あります (最大 %d 個)";
inline constexpr const char* kBadBitmap = "ビットマップイメージが不正です";
inline constexpr const char* kUnknownExtension = "拡張子 .%s の画像形式は処理できません";
// Our own refusals of progressive JPEGs whose scans would take unbounded work, worded
// like libjpeg's errors; %d is the scan limit.
inline constexpr const char* kJpegTooManyScans = "JPEG エラー: スキャンが %d 個を超えています";
inline constexpr const char* kJpegTooMuchScanWork = "JPEG エラー: スキャンの処理量が上限を超えています";
// A picture whose size we refuse before allocating (width, height).
inline constexpr const char* kPictureTooLarge = "画像が大きすぎて開けません (%d × %d ピクセル)";
// Not a failure: a JPEG that ends early still opens, with its missing part in grey, and
// the window says so in the status bar.
inline constexpr const char* kJpegTruncated = "ファイルが途中で終わっています。欠けた部分は灰色で表示されます";
// The other readers: the format's name, then the reason in words.
inline constexpr const char* kPngError = "PNG エラー: %s";
inline constexpr const char* kTiffError = "TIFF エラー: %s";
inline constexpr const char* kPdfError = "PDF エラー: %s";
inline constexpr const char* kPngReasonNotPng = "PNG ファイルではありません";
inline constexpr const char* kTiffReasonNotTiff = "TIFF ファイルではありません";
inline constexpr const char* kPdfReasonDamaged = "PDF ファイルではないか、壊れています";
inline constexpr const char* kPdfReasonLocked = "パスワードで保護されています";
inline constexpr const char* kPdfReasonNoPages = "ページがありません";
inline constexpr const char* kPdfReasonCannotRender = "ページを描画できません";
inline constexpr const char* kReasonEmptyFile = "ファイルが空です";
inline constexpr const char* kReasonEndedEarly = "ファイルが途中で終わっています";
inline constexpr const char* kReasonBadHeader = "ヘッダーが壊れています";
inline constexpr const char* kReasonBadChecksum = "チェックサムが一致しません。ファイルが壊れています";
inline constexpr const char* kReasonBadData = "画像データが壊れています";
inline constexpr const char* kReasonTooLittleData = "画像データが足りません";
inline constexpr const char* kReasonNoPalette = "パレットがありません";
inline constexpr const char* kReasonDataPastEnd = "画像データの位置がファイルの外を指しています";
inline constexpr const char* kReasonUnsupported = "対応していない形式です";
inline constexpr const char* kReasonDamaged = "ファイルが壊れています";
// A page number past the file's pages (the page asked for, the pages there are).
inline constexpr const char* kNoSuchPage = "ページ %d はありません (このファイルは %d ページです)";
// A PDF resolution outside what we draw at (the least, the most).
inline constexpr const char* kDpiOutOfRange = "解像度は %d..%d dpi の範囲で指定します";
// A PDF page that would exceed the size cap at the resolution asked for (dpi, width,
// height).
inline constexpr const char* kPdfPageTooLarge = "%d dpi ではページが大きすぎて開けません (%d × %d ピクセル)";

// Files of several pages (TIFF, PDF) that are cut short or damaged part-way: the pages
// before the damage open, a page past them is lost. The reasons for a lost page, worded
// like the other readers' reasons ("TIFF エラー: %s"); %d is the last page that can be read.
inline constexpr const char* kReasonEndedEarlyAfterPage =
    "ファイルが途中で終わっています (読めるのは %d ページ目までです)";
inline constexpr const char* kReasonDamagedAfterPage =
    "ファイルが壊れています (読めるのは %d ページ目までです)";
// Not a failure: a page before the damage opens, and the window's status bar and the batch
// tool say that the rest of the file is lost.
inline constexpr const char* kFileDamaged =
    "ファイルが壊れているか途中で終わっているため、後ろのページは読めません";

// Writing a picture. A turn can leave nothing of a one-line picture, and no picture file
// holds 0 x 0 pixels.
inline constexpr const char* kEmptyPicture = "画像が空のため保存できません";
// Saving a picture under an extension we write no format for.
inline constexpr const char* kCannotSaveExtension = "拡張子 .%s の形式では保存できません";

// The outcome of a scan, in the status bar.
inline constexpr const char* kNoPointsFound = "点が見つかりませんでした";
inline constexpr const char* kPointsFound = "%d 点を検出しました";
// Curve tracing over a region where far too many pixels match the graph colour.
inline constexpr const char* kTraceTooManyRuns =
    "グラフ色に近い画素が多すぎて曲線を追跡できません。色調誤差を小さくするか、スキャン範囲を狭めてください";
// A part scanned again: the points found in it, then all the points now held.
inline constexpr const char* kPartPointsFound = "%d 点を再検出 (計 %d 点)";
// Editing the found points, in the status bar.
inline constexpr const char* kPointsDeleted = "%d 点を削除しました";
inline constexpr const char* kPointsCopied = "%d 点をコピーしました";

// Logarithmic axes.
inline constexpr const char* kLogAxisNotPositive = "対数軸の端の値は正の数でなければなりません";

// JCAMP-DX export.
inline constexpr const char* kJcampTooFewPoints =
    "JCAMP-DX 形式で保存するには X の値が異なる点が 2 点以上必要です";
inline constexpr const char* kJcampNotFinite = "数値でない値や無限大を含む点は JCAMP-DX 形式で保存できません";
inline constexpr const char* kJcampSpanTooWide = "X の範囲が広すぎて JCAMP-DX 形式で保存できません";
inline constexpr const char* kJcampStepNotPositive = "X の間隔は正の数で指定します";
inline constexpr const char* kJcampStepTooWide = "X の間隔が点の X の範囲より広いため、2 点以上を書き出せません";
inline constexpr const char* kJcampTooManyPoints = "X の間隔が細かすぎます。書き出せる点は 1000000 点までです";

// CSV export.
inline constexpr const char* kCsvOpenFailed = "ファイルのオープンに失敗しました。";
inline constexpr const char* kCsvWriteFailed = "ファイルの書き込みに失敗しました。";
inline constexpr const char* kCsvErrorTitle = "エラー";

// Writing a file. Every writer names the file as the user gave it and the reason, one
// of the kWriteReason texts; the CSV export keeps its own headline (above) and puts
// "%s: %s" on a line after it.
inline constexpr const char* kCannotWrite = "%s に書き込めません: %s";
inline constexpr const char* kCsvFailureDetail = "%s: %s";
inline constexpr const char* kWriteReasonNoFolder = "フォルダーがありません";
inline constexpr const char* kWriteReasonNoPermission = "アクセス権がありません";
// Both a full disk and a full quota.
inline constexpr const char* kWriteReasonDiskFull = "ディスクの空き容量が足りません";
inline constexpr const char* kWriteReasonReadOnlyFileSystem = "読み取り専用のファイルシステムです";
inline constexpr const char* kWriteReasonIsFolder = "同じ名前のフォルダーがあります";
inline constexpr const char* kWriteReasonNameTooLong = "ファイル名が長すぎます";
inline constexpr const char* kWriteReasonNotFolder = "パスの途中にフォルダーでないものがあります";
// Any other failure of the system, with its own text.
inline constexpr const char* kWriteReasonOther = "システムエラー (%s)";
// Not the system's: a picture larger than its format can hold, and a settings name or
// value (a line break) that could not be read back.
inline constexpr const char* kWriteReasonPictureTooLarge =
    "この形式で保存するには画像が大きすぎます";
inline constexpr const char* kWriteReasonBadSetting = "設定ファイルに書けない文字を含んでいます";
// Standard output in place of a file name.
inline constexpr const char* kStandardOutput = "標準出力";

// Project files (.vqp): a ZIP archive of the project's parts. Every refusal to open one
// is kProjectError with the archive as the user named it and one of the kProjectReason
// texts; an entry's name, where it helps, is put into the reason first.
inline constexpr const char* kProjectError = "プロジェクトファイル %s を開けません: %s";
inline constexpr const char* kProjectReasonEmptyFile = "ファイルが空です";
inline constexpr const char* kProjectReasonNotArchive =
    "プロジェクトファイルではありません (ZIP 形式ではありません)";
// The file begins as an archive but its directory at the end is missing or cut off.
inline constexpr const char* kProjectReasonEndedEarly =
    "ファイルが途中で終わっているか、壊れています";
inline constexpr const char* kProjectReasonDamaged = "ファイルが壊れています";
inline constexpr const char* kProjectReasonReadFailed = "ファイルを読み込めません";
inline constexpr const char* kProjectReasonTooManyEntries = "項目が %d 個を超えています";
// Names that could not be shown as they are (not UTF-8, control characters) are not shown.
inline constexpr const char* kProjectReasonNameNotUtf8 =
    "項目名に UTF-8 でない文字や制御文字があります";
inline constexpr const char* kProjectReasonNameTooLong = "項目名が %d バイトを超えています";
inline constexpr const char* kProjectReasonBadName = "項目名 \"%s\" は使えません";
inline constexpr const char* kProjectReasonDuplicateName = "項目名 \"%s\" が重複しています";
inline constexpr const char* kProjectReasonEntryTooLarge = "項目 \"%s\" が大きすぎます";
inline constexpr const char* kProjectReasonTotalTooLarge = "項目の合計が大きすぎます";
inline constexpr const char* kProjectReasonEncrypted = "項目 \"%s\" は暗号化されています";
// The method's number, then the entry.
inline constexpr const char* kProjectReasonMethod =
    "項目 \"%s\" の圧縮方式 (%d) には対応していません";
inline constexpr const char* kProjectReasonBadChecksum =
    "項目 \"%s\" のチェックサムが一致しません。ファイルが壊れています";
inline constexpr const char* kProjectReasonEntryDamaged = "項目 \"%s\" のデータが壊れています";
// More data than the entry's recorded size: refused before it is all unpacked.
inline constexpr const char* kProjectReasonEntryOverflow =
    "項目 \"%s\" のデータが記録された大きさを超えています";
// A part the project needs that the archive lacks (the archive, the entry).
inline constexpr const char* kProjectMissingEntry =
    "プロジェクトファイル %s に \"%s\" がありません";
// What project.json may be refused for (the key's path, e.g. "curves/0/points").
inline constexpr const char* kProjectReasonNotJson = "project.json が JSON として読めません";
inline constexpr const char* kProjectReasonMissingKey = "project.json に \"%s\" がありません";
inline constexpr const char* kProjectReasonBadValue =
    "project.json の \"%s\" の値が正しくありません";
// The project's schema version, then the newest this program reads.
inline constexpr const char* kProjectReasonFutureVersion =
    "形式のバージョン %d は新しすぎます (このプログラムが読めるのはバージョン %d までです)";
inline constexpr const char* kProjectReasonSourceNotPicture =
    "元の画像 \"%s\" は開ける形式の画像ではありません";
inline constexpr const char* kProjectReasonPictureSize =
    "補正後の画像 \"%s\" の大きさが記録と一致しません";
// Opened all the same: the source stored in the project no longer matches its checksum.
inline constexpr const char* kProjectSourceChanged =
    "元の画像 %s "
    "の内容が記録されたチェックサムと一致しません。保存されている補正後の画像を使います";
// A picture kept from the clipboard has no file name; the project stores it under this.
inline constexpr const char* kClipboardPictureName = "clipboard.png";
// A source file too large to be stored in a project (its name).
inline constexpr const char* kSourceTooLargeForProject =
    "元の画像 %s は大きすぎるため、プロジェクトに保存できません";
// A template made on a picture of another size (the template's width and height, then the
// picture's).
inline constexpr const char* kTemplateSizeMismatch =
    "雛形の元の画像は %d x %d ですが、この画像は %d x %d です。同じ大きさの画像にだけ適用できます";
// Closing or replacing a project whose changes are not saved.
inline constexpr const char* kUnsavedProjectClose =
    "プロジェクトの変更が保存されていません。終了する前に保存しますか?";
inline constexpr const char* kUnsavedProjectOpen =
    "プロジェクトの変更が保存されていません。別のファイルを開く前に保存しますか?";
// Saving a project needs a picture.
inline constexpr const char* kNoPictureForProject =
    "画像が開かれていないため、プロジェクトを保存できません";
// Saving refuses what could not be opened again: after kCannotWrite, a name's, a repeated
// name's or the entry count's kProjectReason text, or this for the sizes.
inline constexpr const char* kWriteReasonProjectTooLarge =
    "プロジェクトファイルに入れるには大きすぎます";
// Reading a whole file for its checksum.
inline constexpr const char* kCannotReadFile = "ファイル %s を読み込めません";

// Failures that carry no text of their own.
inline constexpr const char* kOutOfMemory = "メモリが不足しています";
inline constexpr const char* kUnknownError = "不明なエラーが発生しました";

// Help.
inline constexpr const char* kHelpMissing = "ヘルプファイル %s が見つかりません";

// Status texts of the long operations.
inline constexpr const char* kStatusScan = "グラフをスキャン中";
inline constexpr const char* kStatusRotate = "画像の回転処理中";
inline constexpr const char* kStatusLevel = "画像の水平補正処理中";
inline constexpr const char* kStatusMedian = "メディアンフィルタ適用中";
inline constexpr const char* kStatusBinarise = "２値化実行中";
inline constexpr const char* kStatusGrey = "グレースケール化実行中";

// The window's questions and notes.
inline constexpr const char* kNoRegion =
    "スキャン範囲が指定されていません。画像の上をドラッグして範囲を指定してください";
inline constexpr const char* kSaveEmptyResult = "検出された点がありません。見出しだけのファイルを保存しますか?";
inline constexpr const char* kUnsavedResults = "スキャン結果が保存されていません。終了する前に保存しますか?";
inline constexpr const char* kCloseWithoutSettings = "設定を保存せずに終了しますか?";
inline constexpr const char* kAnswerSave = "保存";
inline constexpr const char* kAnswerDontSave = "保存しない";
inline constexpr const char* kAnswerClose = "終了する";
inline constexpr const char* kAnswerCancel = "キャンセル";
inline constexpr const char* kNoPictureToPaste = "クリップボードに画像がありません";
// Points no file holds yet, before another picture takes the place of this one.
inline constexpr const char* kUnsavedResultsOpen =
    "スキャン結果が保存されていません。別の画像を開く前に保存しますか?";
inline constexpr const char* kUnsavedResultsPaste =
    "スキャン結果が保存されていません。画像を貼り付ける前に保存しますか?";
// A file of the recent-files list that is no longer there; it leaves the list.
inline constexpr const char* kRecentFileGone =
    "ファイル %s が見つかりません。最近使ったファイルの一覧から外しました";
// The caption's note of the page open in a document of several (page, pages).
inline constexpr const char* kCaptionPage = "(ページ %d / %d)";
// After a rotation or levelling: the table keeps the points of the picture before it.
inline constexpr const char* kPointsBeforeCorrection =
    "表の %d 点は補正前の画像から読んだ値です。次のスキャンまで画像上には表示しません";
// A tracing scan that found the curve over only part of the region's width: the share of
// the sampled columns without a point, in per cent. A wrong colour drops whole bands.
inline constexpr const char* kColumnsWithoutPoints = "範囲の幅の %d% で点が見つかりませんでした";

// The automatic set-up.
// The OCR's English data (Debian package tesseract-ocr-eng) is not installed.
inline constexpr const char* kAutoNoOcrData =
    "文字認識の英語データ (tesseract-ocr-eng) が見つかりません";
inline constexpr const char* kAutoNoPicture = "画像が開かれていません";
inline constexpr const char* kAutoNoFrame = "グラフの枠が見つかりません";
inline constexpr const char* kAutoNoInk = "画像に線や文字が見つかりません";
// The axis (X or Y), then the reason.
inline constexpr const char* kAutoAxisNotRead = "%s 軸: %s";
inline constexpr const char* kAutoNoLabels = "目盛りの数値が読み取れません";
inline constexpr const char* kAutoNoTicks = "目盛りが見つかりません";
inline constexpr const char* kAutoTooFewLabels = "目盛りの数値が %d 個しか読み取れません";
inline constexpr const char* kAutoLabelsDisagree = "読み取った目盛りの数値が位置と合いません";
inline constexpr const char* kAutoUnreadScale = "軸の端の文字 (倍率など) が読み取れません";
inline constexpr const char* kAutoAxisReversed = "軸の値の向きが通常と逆です";
// The fit's residual in pixels, with one decimal.
inline constexpr const char* kAutoResidual = "目盛りの位置と数値のずれが %s ピクセルあります";
inline constexpr const char* kAutoTilted =
    "画像が %s° 傾いています。水平補正してから自動設定してください";
inline constexpr const char* kAutoNoColour = "グラフの線の色が見つかりません";
// The fields, as the set-up names them.
inline constexpr const char* kAutoFieldLeft = "X 軸の左端の値";
inline constexpr const char* kAutoFieldMiddle = "X 軸の中間値";
inline constexpr const char* kAutoFieldRight = "X 軸の右端の値";
inline constexpr const char* kAutoFieldBottom = "Y 軸の下端の値";
inline constexpr const char* kAutoFieldTop = "Y 軸の上端の値";
inline constexpr const char* kAutoFieldColour = "グラフの色";
// A field not filled: the field, then the reason.
inline constexpr const char* kAutoFieldNotRead = "%s: %s";
// Calibration by known points.
inline constexpr const char* kKnownTooFew = "既知の点が %d 個しかありません (2 個以上必要です)";
inline constexpr const char* kKnownIrTooFew =
    "IRスペクトルモードには中間値の点を含めて 3 個以上の点が必要です";
inline constexpr const char* kKnownBadValue = "既知の点の値 '%s' は数値ではありません";
inline constexpr const char* kKnownDisagree = "既知の点の位置と値が %s ピクセル合いません";
inline constexpr const char* kKnownLogNotPositive =
    "対数軸の既知の点の値は正の数でなければなりません";
inline constexpr const char* kKnownSamePlace = "既知の点が同じ位置か同じ値です";
// A template carried onto another picture's frame.
inline constexpr const char* kAutoTemplateNoFrame = "雛形の画像にグラフの枠が見つかりません";
// The residual in pixels.
inline constexpr const char* kAutoTemplateResidual =
    "雛形の目盛りがこの画像の目盛りと %s ピクセルずれています";
inline constexpr const char* kAutoFieldTemplate = "雛形の当てはめ";
// The status text while the set-up runs.
inline constexpr const char* kStatusAuto = "自動設定中";
// The status bar after the set-up.
inline constexpr const char* kAutoDone = "自動設定: すべての項目を読み取りました";
inline constexpr const char* kAutoNeedsLook = "自動設定: 確認が必要です — %s";
// velquor-cli's message when a needed field cannot be read (exit status 3).
inline constexpr const char* kAutoNeedsPerson = "自動設定できません: %s";
// The window's set-up. A slant that spoils the reading is offered for levelling first (the
// tilt in degrees, with two decimals), with the answers.
inline constexpr const char* kAutoAskLevel =
    "画像が %s° 傾いています。水平補正してから自動設定しますか?";
inline constexpr const char* kAnswerLevel = "水平補正する";
inline constexpr const char* kAnswerAsItIs = "このまま設定する";
// Several inks inside the frame: how many, and each candidate's pixels.
inline constexpr const char* kAutoChooseInk =
    "グラフの線の色の候補が %d 個あります。使う色を選んでください";
inline constexpr const char* kAutoInkPixels = "%d ピクセル";
// Picking points of known value on the picture, in the status bar.
inline constexpr const char* kKnownPicking =
    "既知の点で校正: 値のわかる点をクリックしてください (Esc で終了)";
// The question for a clicked point (its column and row), and its choices.
inline constexpr const char* kKnownAskValue = "点 (x %d, y %d) の軸と値を入力してください";
inline constexpr const char* kKnownAxisX = "X 軸";
inline constexpr const char* kKnownAxisY = "Y 軸";
inline constexpr const char* kKnownValue = "値";
// The status bar after a point was added: all the fields filled, or the first reason.
inline constexpr const char* kKnownDone = "既知の点で校正しました";
inline constexpr const char* kKnownNeedsLook = "既知の点で校正: 確認が必要です — %s";
// A template carried onto this picture's frame: the residual in pixels, or the refusal.
inline constexpr const char* kAutoTemplateDone = "雛形を当てはめました (目盛りのずれ %s ピクセル)";
inline constexpr const char* kAutoTemplateRefused = "雛形を当てはめられません: %s";

// Replaces the first "%s" with text, or the first "%d" with the number.
std::string Format(const char* pattern, const std::string& text);
// The first "%s" of the pattern with a and the second with b; a "%s" inside a (a file
// name may hold one) stays as it is.
std::string Format(const char* pattern, const std::string& a, const std::string& b);
std::string Format(const char* pattern, long long number);
std::string Format(const char* pattern, long long a, long long b);
// The first four "%d" with a, b, c and d.
std::string Format(const char* pattern, long long a, long long b, long long c, long long d);

// What the error box shows: the message with a full stop added unless it already
// ends with "." or with a character that sorts before it.
std::string WithFullStop(const std::string& message);

}  // namespace vq::msg
