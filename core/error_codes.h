// Every numbered error the engine reports, by area. The text of a code comes
// from the built-in texts or the error-text file; the comment after a code says
// when it is raised and, where the text takes them, the report's arguments.
#pragma once

// 100: memory, image files, paths and new items.
inline constexpr int kErrorLicenseNotices = 100000;         // the licence notices, shown as one report
inline constexpr int kErrorOutOfMemory = 100010;            // memory refused, or a buffer size beyond the limits
inline constexpr int kErrorUnsupportedFileType = 100030;    // an image or sound file of a type the engine cannot read
inline constexpr int kErrorNotBmp = 100070;                 // the file's name: no "BM" signature or a bad header
inline constexpr int kErrorBmpPixelOffset = 100080;         // the file's name: pixel data offset too small
inline constexpr int kErrorBmpCompressed = 100090;          // the file's name: a compressed 4 or 8-bit BMP
inline constexpr int kErrorImageTooLarge = 100091;          // the file's name: width or height above 8192
inline constexpr int kErrorBmpTopDown = 100092;             // the file's name: a negative height
inline constexpr int kErrorPngDecoderSetup = 100200;        // the PNG decoder could not be set up
inline constexpr int kErrorJpegDecodeFailed = 100210;       // a JPEG decode failed
inline constexpr int kErrorGifDecodeFailed = 100215;        // a GIF decode failed
inline constexpr int kErrorPsdUnsupported = 100220;         // the file's name: layered image files are refused
inline constexpr int kErrorMissingFolder = 100230;          // a folder on a path does not exist
inline constexpr int kErrorNewItemWithoutOrder = 100240;    // a new item (layer, menu item) without an order key
inline constexpr int kErrorSpaceInPath = 100242;            // a space in a path where none is allowed
inline constexpr int kErrorLayerSizeIncomplete = 100243;    // only one of width and height for a layer
inline constexpr int kErrorLayerSizeWithoutImage = 100244;  // a layer size without an image file
inline constexpr int kErrorPathTooLong = 100245;            // an object path beyond its buffer
inline constexpr int kErrorMenuItemNeedsCaption = 100260;   // command: a new menu item without a caption
inline constexpr int kErrorMaskSizeMismatch = 100310;       // layer name, its size, the mask's size

// 101: command arguments and the objects they name.
inline constexpr int kErrorArgumentOutOfRange = 101000;       // command, argument, value, min, max
inline constexpr int kErrorArgumentBelowMinimum = 101010;     // command, argument, value, min
inline constexpr int kErrorArgumentNotColourOrNone = 101020;  // command, argument, value
inline constexpr int kErrorArgumentNotColour = 101030;        // command, argument, value
inline constexpr int kErrorTooManyElements = 101100;          // an array beyond its element limit
inline constexpr int kErrorNoElements = 101110;               // an array dimension of no elements
inline constexpr int kErrorWrongValueType = 101140;           // a value or output of the wrong type
inline constexpr int kErrorSystemVariableReadOnly = 101150;   // a write to a read-only system variable
inline constexpr int kErrorArgumentAboveThree = 101210;       // command, argument, value, 3
inline constexpr int kErrorArgumentNegative = 101220;         // command, argument, value
inline constexpr int kErrorLayerMissingNoImage = 101230;      // path: a missing layer given neither image nor shared layer
inline constexpr int kErrorFontAboveCount = 101240;           // command, argument, value, count
inline constexpr int kErrorLayerMissing = 101250;             // command, path: the named layer (or menu node) does not exist
inline constexpr int kErrorImageInFolderForm = 101280;        // an image file or shared layer for a layer folder
inline constexpr int kErrorImgSwapWithRectangle = 101281;
inline constexpr int kErrorImgRotateWithRectangle = 101282;
inline constexpr int kErrorImgMosaicWithRectangle = 101283;
inline constexpr int kErrorImgShuffleWithRectangle = 101284;
inline constexpr int kErrorImgLayerIsFolder = 101291;         // command, resolved path
inline constexpr int kErrorFolderWithFile = 101292;           // a sound folder given a file
inline constexpr int kErrorFolderIsNoTask = 101293;           // a folder path given as a task
inline constexpr int kErrorPixelWithoutCoordinates = 101295;  // a pixel asked without both coordinates
inline constexpr int kErrorImgCopyWithoutSecond = 101296;
inline constexpr int kErrorImgSwapWithoutSecond = 101297;
inline constexpr int kErrorImgBlendWithoutSecond = 101298;
inline constexpr int kErrorEffectBadRequest = 101299;       // an empty or outside rectangle, or an unknown effect
inline constexpr int kErrorNoOpenLevel = 101300;              // leaving or restarting more blocks than are open
inline constexpr int kErrorWindowValueNotAllowed = 101310;    // command, argument, value
inline constexpr int kErrorWindowNeedsTitle = 101320;         // command
inline constexpr int kErrorMainWindowNotHidden = 101330;      // command, argument, value
inline constexpr int kErrorNoSuchTask = 101400;
inline constexpr int kErrorTaskProtected = 101420;            // ending the system task
inline constexpr int kErrorEmptyText = 101450;
inline constexpr int kErrorMovieEmptyPath = 101510;           // the filter-graph player was given no path
inline constexpr int kErrorMovieNotRendered = 101520;         // the filter-graph player cannot play the file
inline constexpr int kErrorTooDeep = 101600;                  // blocks, calls or loops nested too deep

// 102: message text, fonts, task snapshots and save data.
inline constexpr int kErrorMessageTextFull = 102000;
inline constexpr int kErrorMessageValueTooLong = 102030;
inline constexpr int kErrorGlyphFont = 102040;              // the face could not be opened
inline constexpr int kErrorSaveOpenFailed = 102100;         // command, argument, file
inline constexpr int kErrorSaveItemMissing = 102110;        // command, argument
inline constexpr int kErrorSaveTypeMismatch = 102120;       // command, declaration command
inline constexpr int kErrorSnapshotUnknownScript = 102130;  // command, name
inline constexpr int kErrorSaveCreateFailed = 102140;       // command, path, errno, errno text
inline constexpr int kErrorSaveNameInvalid = 102150;        // command, name
inline constexpr int kErrorSaveNameTooLong = 102160;        // command, name
inline constexpr int kErrorSaveItemCached = 102170;         // command, argument, item

// 104 to 107: resource files and packs, data versions, display modes.
inline constexpr int kErrorFileUnreadable = 104010;         // the file's name
inline constexpr int kErrorFileOutOfMemory = 104030;        // the file's name: no memory to hold it
inline constexpr int kErrorFileMissing = 104060;            // the file's name: the file does not exist
inline constexpr int kErrorPackEntryDamaged = 104100;       // pack path, name
inline constexpr int kErrorTooManyPackFolders = 104110;
inline constexpr int kErrorPackFoldersTooDeep = 104111;
inline constexpr int kErrorPackVersion = 104120;            // pack path
inline constexpr int kErrorTooManyPacks = 104130;           // the pack limit
inline constexpr int kErrorTooManyPackEntries = 104140;     // the entry limit
inline constexpr int kErrorDuplicatePackEntry = 104150;     // name (not fatal)
inline constexpr int kErrorVersionMismatch = 105000;        // compiled data of another version
inline constexpr int kErrorDisplayModeRefused = 105210;     // not fatal
inline constexpr int kErrorUnpackOutOfMemory = 106010;      // the file's name
inline constexpr int kErrorIndexOutOfRange = 107010;        // an index outside its array or list
inline constexpr int kErrorPathOutsideGame = 107300;        // command, path
inline constexpr int kErrorAnimFileDamaged = 107410;        // the file's name: tables reach outside the file

// 108: variables, save data contents, loops, labels and conversions.
inline constexpr int kErrorNoSuchVariable = 108010;
inline constexpr int kErrorNotSaveData = 108030;
inline constexpr int kErrorSaveVersion = 108040;
inline constexpr int kErrorSaveItemIsLayer = 108050;
inline constexpr int kErrorSaveDamaged = 108070;            // sizes or offsets that do not fit the file
inline constexpr int kErrorSaveDimensions = 108080;
inline constexpr int kErrorSaveSizes = 108090;
inline constexpr int kErrorSaveItemIsVariable = 108100;
inline constexpr int kErrorSaveLayerRecord = 108110;
inline constexpr int kErrorNoActiveLoop = 108120;
inline constexpr int kErrorNoSuchLabel = 108180;
inline constexpr int kErrorConversionTypes = 108200;
inline constexpr int kErrorExprNotANumber = 108210;
inline constexpr int kErrorNotTextVariable = 108220;

// 110: sound (not fatal).
inline constexpr int kErrorSoundQueueFull = 110200;         // a command to the sound thread was dropped

// 120: text editing.
inline constexpr int kErrorSubstringStart = 120010;
inline constexpr int kErrorSubstringLength = 120020;
inline constexpr int kErrorDeletionStart = 120110;
inline constexpr int kErrorDeletionLength = 120120;

// 160: expressions.
inline constexpr int kErrorExprTypeMismatch = 160010;
inline constexpr int kErrorExprTooComplex = 160020;         // stack, pool, nesting or index list full
inline constexpr int kErrorExprTextTooLong = 160030;        // a text beyond 4095 bytes

// 900 and 901: internal errors, configuration and compiled data.
inline constexpr int kErrorBadDataFormat = 900000;          // stored data of a kind or type the engine does not know
inline constexpr int kErrorMessageElementCode = 900010;
inline constexpr int kErrorNodeWithoutPath = 900020;        // a new node without a path
inline constexpr int kErrorExprBadByteCode = 900030;
inline constexpr int kErrorUnpackBufferTooSmall = 900040;   // the file's name
inline constexpr int kErrorUndefinedCommand = 900050;       // a slot that holds no command
inline constexpr int kErrorCommandNotBuilt = 900060;        // a command whose handler is not built yet
inline constexpr int kErrorDeclarationVariable = 900070;
inline constexpr int kErrorRanPastScriptEnd = 900080;
inline constexpr int kErrorConfigTitleTooLong = 901000;
inline constexpr int kErrorConfigValueOutOfRange = 901020;
inline constexpr int kErrorScriptListFileNumber = 901030;
inline constexpr int kErrorPackOpenFailed = 901040;         // pack path
inline constexpr int kErrorDamagedDataFile = 901050;        // [%s] holds counts or sizes that do not fit
inline constexpr int kErrorScriptFileNumber = 901060;       // script file number %d is not in the script list
