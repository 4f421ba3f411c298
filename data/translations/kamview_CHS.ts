<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>Message</name>
    <message>
        <source>Error</source>
        <comment>DefaultCaption</comment>
        <translation>错误</translation>
    </message>
    <message>
        <source>Num</source>
        <comment>ListCaption</comment>
        <translation>编号</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>OkButton</comment>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;.</source>
        <comment>CannotOpenFile</comment>
        <translation>无法打开文件“%1”。</translation>
    </message>
</context>
<context>
    <name>Res</name>
    <message>
        <source>Error</source>
        <comment>_Str_Error</comment>
        <translation>错误</translation>
    </message>
    <message>
        <source>The file cannot be saved on the target disk. There is not enough space on the disk or the file size exceeds the limit allowed.</source>
        <comment>_Str_NotEnough_Space</comment>
        <translation>无法将文件保存到目标磁盘。磁盘空间不足，或文件大小超出了允许的上限。</translation>
    </message>
    <message>
        <source>File access is denied.</source>
        <comment>_Str_File_Denied</comment>
        <translation>文件访问被拒绝。</translation>
    </message>
    <message>
        <source>File is opened, please close media player.</source>
        <comment>_Str_Close_Player</comment>
        <translation>文件已被打开，请关闭媒体播放器。</translation>
    </message>
    <message>
        <source>Cannot Delete File</source>
        <comment>_Str_Cannot_Delete</comment>
        <translation>无法删除文件</translation>
    </message>
    <message>
        <source>File is opened by another application. Please close the other application and try again.</source>
        <comment>_Str_Try_Again</comment>
        <translation>文件正被其他应用程序使用。请关闭该应用程序后重试。</translation>
    </message>
    <message>
        <source>RegisterDeviceNotification failed: %d\n</source>
        <comment>_Str_RegDevNotification_failed</comment>
        <translation>注册设备通知失败：%d\n</translation>
    </message>
    <message>
        <source>Registration</source>
        <comment>_Str_Registration</comment>
        <translation>注册</translation>
    </message>
    <message>
        <source>Free Disk space is insufficient. Recording stopped.</source>
        <comment>_Str_Full_Disk</comment>
        <translation>磁盘可用空间不足，录制已停止。</translation>
    </message>
    <message>
        <source>File size is limited. Recording stopped.</source>
        <comment>_Str_File_Limit</comment>
        <translation>文件大小已达上限，录制已停止。</translation>
    </message>
    <message>
        <source>Registering Device Failed!</source>
        <comment>_Str_Registering_Device</comment>
        <translation>设备注册失败！</translation>
    </message>
    <message>
        <source>Folder does not exist. Please select another folder.</source>
        <comment>_Str_Folder_NotExit</comment>
        <translation>文件夹不存在，请选择其他文件夹。</translation>
    </message>
    <message>
        <source>Please turn on the camera.</source>
        <comment>_Str_TurnOn</comment>
        <translation>请打开摄像头。</translation>
    </message>
    <message>
        <source>File saved!</source>
        <comment>_Str_FileSaved</comment>
        <translation>文件已保存！</translation>
    </message>
    <message>
        <source>Saving file...</source>
        <comment>_Str_SavingFile</comment>
        <translation>正在保存文件...</translation>
    </message>
    <message>
        <source>There is no available audio device to record sound.</source>
        <comment>_Str_No_Audio</comment>
        <translation>没有可用于录音的音频设备。</translation>
    </message>
    <message>
        <source>Save Picture</source>
        <comment>_Str_SavePic</comment>
        <translation>保存图片</translation>
    </message>
    <message>
        <source>Save Video</source>
        <comment>_Str_SaveVid</comment>
        <translation>保存视频</translation>
    </message>
    <message>
        <source>Save Audio</source>
        <comment>_Str_SaveAud</comment>
        <translation>保存音频</translation>
    </message>
    <message>
        <source>Select File Folder</source>
        <comment>_Str_Select_Folder</comment>
        <translation>选择文件夹</translation>
    </message>
    <message>
        <source>Settings</source>
        <comment>_Str_Settings</comment>
        <translation>设置</translation>
    </message>
    <message>
        <source>Stream write error</source>
        <comment>65300</comment>
        <translation>数据流写入错误</translation>
    </message>
    <message>
        <source>Settings</source>
        <comment>65513</comment>
        <translation>设置</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Velmo Webcam</source>
        <comment>TMainForm</comment>
        <translation>Velmo Webcam</translation>
    </message>
    <message>
        <source>Fucntion Menu</source>
        <comment>BTN_Folder.Hint</comment>
        <translation>功能菜单</translation>
    </message>
    <message>
        <source>No Preview</source>
        <comment>DirectShow1</comment>
        <translation>无预览</translation>
    </message>
    <message>
        <source>Preview</source>
        <comment>PreviewBtn</comment>
        <translation>播放</translation>
    </message>
    <message>
        <source>Save</source>
        <comment>SaveBtn</comment>
        <translation>保存</translation>
    </message>
    <message>
        <source>Recovered: %1 recording(s)</source>
        <comment>GrayBar.Recovered</comment>
        <translation>已恢复：%1 个录制文件</translation>
    </message>
    <message>
        <source>Delete</source>
        <comment>DeleteBtn</comment>
        <translation>删除</translation>
    </message>
    <message>
        <source>JPEG Image Files (*.jpg)|*.jpg;*.jpeg</source>
        <comment>SavePictureDialog.FilterJpeg</comment>
        <translation>JPEG 图像文件 (*.jpg)|*.jpg;*.jpeg</translation>
    </message>
    <message>
        <source>Bitmaps (*.bmp)|*.bmp</source>
        <comment>SavePictureDialog.FilterBmp</comment>
        <translation>位图文件 (*.bmp)|*.bmp</translation>
    </message>
    <message>
        <source>Windows Media Movie (*.wmv)|*.wmv</source>
        <comment>SaveVideoDialog.FilterWmv</comment>
        <translation>Windows Media 视频 (*.wmv)|*.wmv</translation>
    </message>
    <message>
        <source>Video File (*.avi)|*.avi</source>
        <comment>SaveVideoDialog.FilterAvi</comment>
        <translation>视频文件 (*.avi)|*.avi</translation>
    </message>
    <message>
        <source>Windows Media Audio (*.wma)|*.wma</source>
        <comment>SaveAudioDialog.FilterWma</comment>
        <translation>Windows Media 音频 (*.wma)|*.wma</translation>
    </message>
    <message>
        <source>Audio File (*.wav)|*.wav</source>
        <comment>SaveAudioDialog.FilterWav</comment>
        <translation>音频文件 (*.wav)|*.wav</translation>
    </message>
</context>
<context>
    <name>TAudioOnlyForm</name>
    <message>
        <source>Velmo Webcam</source>
        <comment>TAudioOnlyForm</comment>
        <translation>Velmo Webcam</translation>
    </message>
    <message>
        <source>Audio Only</source>
        <comment>Label1</comment>
        <translation>仅录音</translation>
    </message>
</context>
<context>
    <name>TSettingsForm</name>
    <message>
        <source>Velmo Webcam</source>
        <comment>TSettingsForm</comment>
        <translation>Velmo Webcam</translation>
    </message>
    <message>
        <source>Options</source>
        <comment>Btn_Options</comment>
        <translation>选项</translation>
    </message>
    <message>
        <source>Profiles</source>
        <comment>Btn_Profiles</comment>
        <translation>图像配置</translation>
    </message>
    <message>
        <source>Output</source>
        <comment>Btn_Output</comment>
        <translation>输出</translation>
    </message>
    <message>
        <source>Default</source>
        <comment>Btn_Default</comment>
        <translation>默认值</translation>
    </message>
    <message>
        <source>Apply</source>
        <comment>Btn_Apply</comment>
        <translation>应用</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>Btn_Cancel</comment>
        <translation>取消</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>Btn_OK</comment>
        <translation>确定</translation>
    </message>
    <message>
        <source>Mirror</source>
        <comment>Chk_Mirror</comment>
        <translation>镜像</translation>
    </message>
    <message>
        <source>Flip</source>
        <comment>Chk_Flip</comment>
        <translation>翻转</translation>
    </message>
    <message>
        <source>Flicker</source>
        <comment>L_Flicker</comment>
        <translation>防闪烁</translation>
    </message>
    <message>
        <source>Night Mode</source>
        <comment>bsSkinStdLabel9</comment>
        <translation>夜间模式</translation>
    </message>
    <message>
        <source>Backlight</source>
        <comment>Chk_Backlight</comment>
        <translation>背光补偿</translation>
    </message>
    <message>
        <source>Focus</source>
        <comment>bsSkinStdLabel12</comment>
        <translation>对焦</translation>
    </message>
    <message>
        <source>Normal</source>
        <comment>L_Normal</comment>
        <translation>标准</translation>
    </message>
    <message>
        <source>Auto</source>
        <comment>L_Auto</comment>
        <translation>自动</translation>
    </message>
    <message>
        <source>Macro</source>
        <comment>L_Macro</comment>
        <translation>微距</translation>
    </message>
    <message>
        <source>Digital Zoom</source>
        <comment>L_Zoom</comment>
        <translation>数码变焦</translation>
    </message>
    <message>
        <source>Brightness</source>
        <comment>L_Brightness</comment>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Contrast</source>
        <comment>L_Contrast</comment>
        <translation>对比度</translation>
    </message>
    <message>
        <source>Gamma</source>
        <comment>L_Gamma</comment>
        <translation>伽玛</translation>
    </message>
    <message>
        <source>Hue</source>
        <comment>L_Hue</comment>
        <translation>色调</translation>
    </message>
    <message>
        <source>Saturation</source>
        <comment>L_Saturation</comment>
        <translation>饱和度</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <comment>L_Sharpness</comment>
        <translation>锐度</translation>
    </message>
    <message>
        <source>Fluorescent</source>
        <comment>Btn_Flour</comment>
        <translation>荧光灯</translation>
    </message>
    <message>
        <source>Incandescent</source>
        <comment>Btn_Incan</comment>
        <translation>白炽灯</translation>
    </message>
    <message>
        <source>Halogen</source>
        <comment>Btn_Halogen</comment>
        <translation>卤素灯</translation>
    </message>
    <message>
        <source>Sunny</source>
        <comment>Btn_Sunny</comment>
        <translation>晴天</translation>
    </message>
    <message>
        <source>Cloudy</source>
        <comment>Btn_Cloudy</comment>
        <translation>阴天</translation>
    </message>
    <message>
        <source>Night</source>
        <comment>Btn_Night</comment>
        <translation>夜晚</translation>
    </message>
    <message>
        <source>Custom</source>
        <comment>Btn_Custom</comment>
        <translation>自定义</translation>
    </message>
    <message>
        <source>Size</source>
        <comment>L_PhotoSize</comment>
        <translation>尺寸</translation>
    </message>
    <message>
        <source>Export File</source>
        <comment>L_ExportFile</comment>
        <translation>文件格式</translation>
    </message>
    <message>
        <source>Date Stamp</source>
        <comment>PicShowDate</comment>
        <translation>添加日期</translation>
    </message>
    <message>
        <source>Save Path</source>
        <comment>L_PhotoSavePath</comment>
        <translation>保存路径</translation>
    </message>
    <message>
        <source>Frame Rate</source>
        <comment>bsSkinStdLabel26</comment>
        <translation>帧率</translation>
    </message>
    <message>
        <source>Size</source>
        <comment>L_VideoSize</comment>
        <translation>尺寸</translation>
    </message>
    <message>
        <source>Record Compressor</source>
        <comment>bsSkinStdLabel28</comment>
        <translation>视频压缩程序</translation>
    </message>
    <message>
        <source>Date Stamp</source>
        <comment>VideoShowDate</comment>
        <translation>添加日期</translation>
    </message>
    <message>
        <source>Capture Audio</source>
        <comment>Chk_CapAudio</comment>
        <translation>同时录音</translation>
    </message>
    <message>
        <source>Save Path</source>
        <comment>L_VideoSavePath</comment>
        <translation>保存路径</translation>
    </message>
    <message>
        <source>Audio Device</source>
        <comment>L_AudioDevice</comment>
        <translation>音频设备</translation>
    </message>
    <message>
        <source>Audio Compressor</source>
        <comment>bsSkinStdLabel32</comment>
        <translation>音频压缩程序</translation>
    </message>
    <message>
        <source>Audio Volume</source>
        <comment>L_AudioVolume</comment>
        <translation>录音音量</translation>
    </message>
    <message>
        <source>Save Path</source>
        <comment>L_AudioSavePath</comment>
        <translation>保存路径</translation>
    </message>
    <message>
        <source>50 Hz</source>
        <comment>F50Hz</comment>
        <translation>50 Hz</translation>
    </message>
    <message>
        <source>60 Hz</source>
        <comment>F60Hz</comment>
        <translation>60 Hz</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>BTN_Close.Hint</comment>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Photo</source>
        <comment>BTN_Output_Photo.Hint</comment>
        <translation>照片</translation>
    </message>
    <message>
        <source>Video</source>
        <comment>BTN_Output_Video.Hint</comment>
        <translation>视频</translation>
    </message>
    <message>
        <source>Audio</source>
        <comment>BTN_Output_Audio.Hint</comment>
        <translation>音频</translation>
    </message>
</context>
<context>
    <name>TFolderPopMenu</name>
    <message>
        <source>  Picture</source>
        <comment>M_Picture</comment>
        <translation>  图片</translation>
    </message>
    <message>
        <source>  Video</source>
        <comment>M_Video</comment>
        <translation>  视频</translation>
    </message>
    <message>
        <source>  Sound</source>
        <comment>M_Sound</comment>
        <translation>  声音</translation>
    </message>
</context>
<context>
    <name>TResPopMenu</name>
    <message>
        <source>  160x120</source>
        <comment>M_160x120</comment>
        <translation>  160x120</translation>
    </message>
    <message>
        <source>  176x144</source>
        <comment>M_176x144</comment>
        <translation>  176x144</translation>
    </message>
    <message>
        <source>  320x240</source>
        <comment>M_320x240</comment>
        <translation>  320x240</translation>
    </message>
    <message>
        <source>  352x288</source>
        <comment>M_352x288</comment>
        <translation>  352x288</translation>
    </message>
    <message>
        <source>  640x480</source>
        <comment>M_640x480</comment>
        <translation>  640x480</translation>
    </message>
    <message>
        <source>  800x600</source>
        <comment>M_800x600</comment>
        <translation>  800x600</translation>
    </message>
    <message>
        <source>  1280x960</source>
        <comment>M_1280x960</comment>
        <translation>  1280x960</translation>
    </message>
    <message>
        <source>  1600x1200</source>
        <comment>M_1600x1200</comment>
        <translation>  1600x1200</translation>
    </message>
</context>
<context>
    <name>TFuncPopMenu</name>
    <message>
        <source>  About</source>
        <comment>M_About</comment>
        <translation>  关于</translation>
    </message>
    <message>
        <source>  Player</source>
        <comment>M_Player</comment>
        <translation>  播放器</translation>
    </message>
    <message>
        <source>  Settings</source>
        <comment>M_Settings</comment>
        <translation>  设置</translation>
    </message>
    <message>
        <source>  Help</source>
        <comment>M_Help</comment>
        <translation>  帮助</translation>
    </message>
</context>
<context>
    <name>nDirectShow</name>
    <message>
        <source>No Preview</source>
        <comment>NoPreviewCaption</comment>
        <translation>无预览</translation>
    </message>
    <message>
        <source>Preview</source>
        <comment>PreviewCaption</comment>
        <translation>预览</translation>
    </message>
    <message>
        <source>Locked by another application</source>
        <comment>LockedCaption</comment>
        <translation>已被其他应用程序占用</translation>
    </message>
    <message>
        <source>Graph render fail</source>
        <comment>RenderFailCaption</comment>
        <translation>无法建立预览</translation>
    </message>
    <message>
        <source>CoInitialize Failed!</source>
        <comment>CoInitializeFailed</comment>
        <translation>初始化失败！</translation>
    </message>
    <message>
        <source>Error</source>
        <comment>ErrorCaption</comment>
        <translation>错误</translation>
    </message>
</context>
</TS>
