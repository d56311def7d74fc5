<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>ErrorHandler</name>
    <message>
        <source>保存せずに終了(&amp;Q)</source>
        <translation>E&amp;xit without saving</translation>
    </message>
    <message>
        <source>メモリが不足しています</source>
        <translation>Out of memory</translation>
    </message>
</context>
<context>
    <name>FileMessages</name>
    <message>
        <source>ファイル %1 は開けません</source>
        <translation>Cannot open the file %1</translation>
    </message>
    <message>
        <source>ファイル %1 は保存の途中でほかのプログラムに書き換えられたため、置き換えていません</source>
        <translation>The file %1 was changed by another program while it was being saved, so it was not replaced</translation>
    </message>
    <message>
        <source>ファイル %1 を作成できません</source>
        <translation>Cannot create the file %1</translation>
    </message>
    <message>
        <source>リンク %1 の先 %2 はフォルダーの外にあるため、ファイルを作成しません</source>
        <translation>The link %1 leads to %2, outside its folder, so no file is created there</translation>
    </message>
    <message>
        <source>リンク %1 は循環しているため、ファイルを作成できません</source>
        <translation>The link %1 leads in a circle, so no file can be created</translation>
    </message>
    <message>
        <source>ストリームへの書き込みエラー</source>
        <translation>Write error</translation>
    </message>
    <message>
        <source>リンク %1 はほかのユーザー (%2) が作ったものなので、その先には書き込みません</source>
        <translation>The link %1 was made by another user (%2), so nothing is written where it leads</translation>
    </message>
    <message>
        <source>ディスクがいっぱいのため、ファイル %1 を保存できません</source>
        <translation>The disk is full: cannot save the file %1</translation>
    </message>
    <message>
        <source>ディスクの使用量が上限 (クォータ) に達したため、ファイル %1 を保存できません</source>
        <translation>The disk quota is used up: cannot save the file %1</translation>
    </message>
    <message>
        <source>入力した内容はメモリ上に残してあります。空きができれば、次の自動保存か終了のときに保存します</source>
        <translation>What you typed is kept in memory. Once there is room, it is saved at the next automatic save or at exit</translation>
    </message>
</context>
<context>
    <name>FindAllDialog</name>
    <message>
        <source>すべてのメモから検索</source>
        <translation>Find in All Notes</translation>
    </message>
    <message>
        <source>検索(&amp;F):</source>
        <translation>F&amp;ind:</translation>
    </message>
    <message>
        <source>検索する文字列</source>
        <translation>Text to find</translation>
    </message>
    <message>
        <source>検索(&amp;S)</source>
        <translation>&amp;Search</translation>
    </message>
    <message>
        <source>大文字と小文字を区別(&amp;C)</source>
        <translation>Match &amp;case</translation>
    </message>
    <message>
        <source>見つかった場所</source>
        <translation>Matches</translation>
    </message>
    <message>
        <source>タブ</source>
        <translation>Tab</translation>
    </message>
    <message>
        <source>行</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>移動(&amp;G)</source>
        <translation>&amp;Go to</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>見つかりません</source>
        <translation>Not found</translation>
    </message>
    <message>
        <source>最初の %1 件を表示しています</source>
        <translation>Showing the first %1 matches</translation>
    </message>
    <message>
        <source>%1 件</source>
        <translation>Matches: %1</translation>
    </message>
</context>
<context>
    <name>FindBar</name>
    <message>
        <source>検索</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>検索(&amp;F):</source>
        <translation>F&amp;ind:</translation>
    </message>
    <message>
        <source>検索する文字列</source>
        <translation>Text to find</translation>
    </message>
    <message>
        <source>前へ</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>前を検索 (Shift+F3)</source>
        <translation>Find previous (Shift+F3)</translation>
    </message>
    <message>
        <source>次へ</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>次を検索 (F3)</source>
        <translation>Find next (F3)</translation>
    </message>
    <message>
        <source>大文字と小文字を区別(&amp;C)</source>
        <translation>Match &amp;case</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>閉じる (Esc)</source>
        <translation>Close (Esc)</translation>
    </message>
    <message>
        <source>見つかりません</source>
        <translation>Not found</translation>
    </message>
    <message>
        <source>末尾から先頭に戻りました</source>
        <translation>Reached the end; continued from the top</translation>
    </message>
    <message>
        <source>先頭から末尾に戻りました</source>
        <translation>Reached the top; continued from the end</translation>
    </message>
</context>
<context>
    <name>InputBox</name>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>LineList</name>
    <message>
        <source>ファイル %1 は %2 バイトを超えています</source>
        <translation>The file %1 is larger than %2 bytes</translation>
    </message>
    <message>
        <source>ファイル %1 は %2 行を超えています</source>
        <translation>The file %1 has more than %2 lines</translation>
    </message>
    <message>
        <source>ファイル %1 は行が長すぎます</source>
        <translation>The file %1 has lines that are too long</translation>
    </message>
</context>
<context>
    <name>ListFile</name>
    <message>
        <source>タブの一覧 %1 を UTF-8 としても Shift-JIS (CP932) としても読めませんでした</source>
        <translation>The tab list %1 could be read neither as UTF-8 nor as Shift-JIS (CP932)</translation>
    </message>
    <message>
        <source>ファイル %1 は途中に NUL 文字があるため最後まで読めませんでした。この一覧は上書きせずに残します</source>
        <translation>The file %1 holds a NUL character, so it could not be read to the end. This list is kept as it is, not overwritten</translation>
    </message>
    <message>
        <source>タブの一覧 %1 を最後まで読めませんでした</source>
        <translation>The tab list %1 could not be read to the end</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Quillet</source>
        <translation>Quillet</translation>
    </message>
    <message>
        <source>新規作成(&amp;N)</source>
        <translation>&amp;New</translation>
    </message>
    <message>
        <source>名前の変更(&amp;M)</source>
        <translation>&amp;Rename</translation>
    </message>
    <message>
        <source>削除(&amp;D)</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>設定...(&amp;C)</source>
        <translation>&amp;Settings...</translation>
    </message>
    <message>
        <source>表示(&amp;S)</source>
        <translation>&amp;Show</translation>
    </message>
    <message>
        <source>貼り付け(&amp;P)</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>タブの名前の変更</source>
        <translation>Rename Tab</translation>
    </message>
    <message>
        <source>タブの名前を変更してください</source>
        <translation>Enter the new name of the tab</translation>
    </message>
</context>
<context>
    <name>NoteFiles</name>
    <message>
        <source>%1（ファイル名は Shift-JIS）</source>
        <translation>%1 (file name in Shift-JIS)</translation>
    </message>
</context>
<context>
    <name>Notebook</name>
    <message>
        <source>ファイル %1 は途中に NUL 文字があるため最後まで読めませんでした。このタブを書き換えるまで、ファイルはそのまま残します</source>
        <translation>The file %1 holds a NUL character, so it could not be read to the end. The file is kept as it is until this tab is changed</translation>
    </message>
    <message>
        <source>このため、ノートブックは読み取り専用で開いています。この実行中はノートの編集やタブの追加・名前の変更・削除・移動はできず、ノートのファイルには何も書き込みません</source>
        <translation>So the notebook is open read-only: until the program ends, notes cannot be edited, tabs cannot be added, renamed, deleted or moved, and nothing is written to the notebook&apos;s files</translation>
    </message>
    <message>
        <source>メモのフォルダー %1 はリンク先がありません</source>
        <translation>The memo folder %1 is a link to nothing</translation>
    </message>
    <message>
        <source>メモのフォルダー %1 を読めません</source>
        <translation>Cannot read the memo folder %1</translation>
    </message>
    <message>
        <source>フォルダー %1 に書き込めません</source>
        <translation>Cannot write to the folder %1</translation>
    </message>
    <message>
        <source>メモのフォルダー %1 に書き込めません</source>
        <translation>Cannot write to the memo folder %1</translation>
    </message>
    <message>
        <source>ノートブックは読み取り専用で開いているため、この操作はできません（%1）</source>
        <translation>The notebook is open read-only, so this cannot be done (%1)</translation>
    </message>
    <message>
        <source>この名前はタブの名前に使えません。「/」を含まない、短めの名前にしてください</source>
        <translation>This name cannot be a tab name. Choose a shorter name without &quot;/&quot;</translation>
    </message>
    <message>
        <source>「%1」という名前のタブはもうあります。別の名前にしてください</source>
        <translation>There is already a tab named &quot;%1&quot;. Choose another name</translation>
    </message>
    <message>
        <source>「%1」のファイルは読めなかったため、この名前は使えません。別の名前にしてください</source>
        <translation>The file of &quot;%1&quot; could not be read, so this name cannot be used. Choose another name</translation>
    </message>
    <message>
        <source>ファイル %1 がもうあります。別の名前にしてください</source>
        <translation>The file %1 already exists. Choose another name</translation>
    </message>
    <message>
        <source>メモリが不足しているため、ファイル %1 を読み込めませんでした</source>
        <translation>Out of memory: could not read the file %1</translation>
    </message>
    <message>
        <source>%1 バイト</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>%1 行</source>
        <translation>%1 lines</translation>
    </message>
    <message>
        <source>。このタブは読み取り専用で、ファイルはそのまま残します</source>
        <translation>. This tab is read-only, and the file is kept as it is</translation>
    </message>
    <message>
        <source>ファイル %1 は行が長すぎて編集欄では扱えないため、開きませんでした</source>
        <translation>The file %1 has lines too long for the edit area, so it was not opened</translation>
    </message>
    <message>
        <source>ファイル %1 は大きすぎて編集欄では扱えないため、開きませんでした（上限は %2）</source>
        <translation>The file %1 is too large for the edit area, so it was not opened (the limit is %2)</translation>
    </message>
    <message>
        <source>ファイル %1 はほかのプログラムが書き込み中だったため、このタブの内容は %2 に保存しました</source>
        <translation>Another program was writing the file %1, so this tab was saved to %2</translation>
    </message>
    <message>
        <source>メモリが不足しているため、ほかのプログラムが書き換えたファイル %1 を読めませんでした</source>
        <translation>Out of memory: could not read the file %1, which another program changed</translation>
    </message>
    <message>
        <source>ファイル %1 はほかのプログラムでも変更されていました。このタブの内容を %1 に保存し、ほかで変更された内容は %2 に残しました</source>
        <translation>The file %1 was changed by another program too. This tab was saved to %1, and the other program&apos;s version is kept in %2</translation>
    </message>
    <message>
        <source>ファイル %1 はほかのプログラムでも変更されていましたが、その内容を残せなかったため、このタブの内容は保存していません（%2）</source>
        <translation>The file %1 was changed by another program too, and that version could not be kept, so this tab was not saved (%2)</translation>
    </message>
    <message>
        <source>ファイル %1 はほかのプログラムによって、ここで保存したものより古い内容に戻されていました。このタブはファイルの内容を読み込み、それまでの内容は %2 に残しました</source>
        <translation>Another program put back an older version of the file %1 than the one saved here. This tab now shows the file, and its previous text is kept in %2</translation>
    </message>
    <message>
        <source>ファイル %1 はほかのプログラムによって古い内容に戻されていましたが、このタブの内容を残せなかったため、読み込んでいません（%2）</source>
        <translation>Another program put back an older version of the file %1, but this tab&apos;s text could not be kept, so the file was not read (%2)</translation>
    </message>
    <message>
        <source>メモのフォルダーに、ほかで変更されたノートの別のバージョンがあります。内容を比べ、必要な部分をタブに移してください: %1</source>
        <translation>The memo folder holds other versions of notes changed elsewhere. Compare them with the tabs and take what you need into the notes: %1</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>PortalHotKey</name>
    <message>
        <source>Quillet のウィンドウを表示する/隠す</source>
        <translation>Show or hide the Quillet window</translation>
    </message>
</context>
<context>
    <name>Session</name>
    <message>
        <source>ホットキーを登録できませんでした。このデスクトップはグローバルホットキーを提供していません。デスクトップポータルに GlobalShortcuts がありません</source>
        <translation>Could not register the hot key. This desktop offers no global hot keys: its desktop portal has no GlobalShortcuts</translation>
    </message>
    <message>
        <source>ホットキーを登録できませんでした。デスクトップがこの組み合わせの登録を断りました</source>
        <translation>Could not register the hot key. The desktop refused this combination</translation>
    </message>
    <message>
        <source>ホットキーはまだ割り当てられていません。デスクトップはキーの割り当てを利用者が確かめるのを待っています。デスクトップのキーボードショートカットの設定で Quillet のショートカットにキーを割り当ててください</source>
        <translation>The hot key is not assigned yet: the desktop waits for you to confirm it. Assign a key to Quillet&apos;s shortcut in the desktop&apos;s keyboard shortcut settings</translation>
    </message>
    <message>
        <source>ホットキーを登録できませんでした。このデスクトップではマウスのボタンをホットキーにできません</source>
        <translation>Could not register the hot key. On this desktop a mouse button cannot be a hot key</translation>
    </message>
    <message>
        <source>ホットキーを登録できませんでした。このキーボードにないキーです</source>
        <translation>Could not register the hot key. This keyboard has no such key</translation>
    </message>
    <message>
        <source>ホットキーを登録できませんでした。ほかのプログラムが同じ組み合わせを使っているか、このキーボードにないキーです</source>
        <translation>Could not register the hot key. Another program uses the same combination, or this keyboard has no such key</translation>
    </message>
    <message>
        <source>トレイもホットキーも使えないため、最小化してもウィンドウは隠れません。デスクトップのキーボードショートカットの設定でコマンド「quillet --toggle」をキーに割り当てると、そのキーでウィンドウを表示したり隠したりできます</source>
        <translation>There is neither a tray nor a working hot key, so minimizing does not hide the window. Assign the command &quot;quillet --toggle&quot; to a key in the desktop&apos;s keyboard shortcut settings to show and hide the window with that key</translation>
    </message>
    <message>
        <source>メモリが不足しています</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>保存できなかった内容は、まだこのプログラムの中にあります。空き容量を作るなどしてから「再試行」を押すともう一度保存します。「キャンセル」を押すと終了をやめ、そのまま編集を続けられます。「保存せずに終了」を押すと、保存できなかった内容を残さずに終了します</source>
        <translation>What could not be saved is still in this program. Make room (free some disk space, for example) and press Retry to save again. Cancel stops the exit so you can go on editing. Exit without saving ends the program without what could not be saved</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>ホットキー</source>
        <translation>Hot key</translation>
    </message>
    <message>
        <source>有効にする</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>修飾キー</source>
        <translation>Modifiers</translation>
    </message>
    <message>
        <source>Win</source>
        <translation>Win</translation>
    </message>
    <message>
        <source>Alt</source>
        <translation>Alt</translation>
    </message>
    <message>
        <source>Ctrl</source>
        <translation>Ctrl</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Shift</translation>
    </message>
    <message>
        <source>キー</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>キーコード</source>
        <translation>Key code</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>起動時、タスクトレイに格納する</source>
        <translation>Start hidden in the tray</translation>
    </message>
</context>
<context>
    <name>TabList</name>
    <message>
        <source>%1 番目のタブの参照に失敗しました。</source>
        <translation>Could not read tab %1.</translation>
    </message>
    <message>
        <source> %1 番目のタブの削除に失敗しました。</source>
        <translation> Could not delete tab %1.</translation>
    </message>
</context>
<context>
    <name>TextEncoding</name>
    <message>
        <source>%1 バイト目 (0x%2) から</source>
        <translation> from byte %1 (0x%2) on</translation>
    </message>
    <message>
        <source>ファイル %1 は UTF-16 で書かれているようです。UTF-16 では保存できないため、読み取り専用で表示します。このノートは保存しません</source>
        <translation>The file %1 seems to be written in UTF-16. Notes cannot be saved in UTF-16, so it is shown read-only and this note is not saved</translation>
    </message>
    <message>
        <source>ファイル %1 は%2 UTF-8 でも Shift-JIS (CP932) でも読めないため、読み取り専用で表示します。このノートは保存しません</source>
        <translation>The file %1 can be read neither as UTF-8 nor as Shift-JIS (CP932)%2, so it is shown read-only and this note is not saved</translation>
    </message>
    <message>
        <source>タブの一覧 %1 は UTF-16 で書かれているようで、UTF-8 でも Shift-JIS (CP932) でも読めません</source>
        <translation>The tab list %1 seems to be written in UTF-16 and can be read neither as UTF-8 nor as Shift-JIS (CP932)</translation>
    </message>
    <message>
        <source>タブの一覧 %1 は%2 UTF-8 でも Shift-JIS (CP932) でも読めません</source>
        <translation>The tab list %1 can be read neither as UTF-8 nor as Shift-JIS (CP932)%2</translation>
    </message>
    <message>
        <source>ノート「%1」に Shift-JIS (CP932) で書けない文字があるため、このノートはこれから UTF-8 で保存します</source>
        <translation>The note &quot;%1&quot; holds characters Shift-JIS (CP932) cannot write, so from now on it is saved in UTF-8</translation>
    </message>
    <message>
        <source>タブの一覧 %1 に Shift-JIS (CP932) で書けない名前があるため、一覧はこれから UTF-8 で保存します</source>
        <translation>The tab list %1 holds names Shift-JIS (CP932) cannot write, so from now on it is saved in UTF-8</translation>
    </message>
</context>
<context>
    <name>VirtualKeys</name>
    <message>
        <source>左クリック</source>
        <translation>Left click</translation>
    </message>
    <message>
        <source>右クリック</source>
        <translation>Right click</translation>
    </message>
    <message>
        <source>中クリック</source>
        <translation>Middle click</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>ノートブックのフォルダー %1 は名前が UTF-8 ではないため、開けません。何も書き込まずに終了します。フォルダーの名前を変えてから開いてください</source>
        <translation>The name of the notebook folder %1 is not UTF-8, so it cannot be opened. Quillet ends without writing anything. Rename the folder, then open it</translation>
    </message>
</context>
</TS>
