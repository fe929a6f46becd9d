<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>LocalizedStrings</name>
    <message>
        <source>Ok</source>
        <translation>好</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>继续</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>General</source>
        <translation>通用</translation>
    </message>
    <message>
        <source>Layout</source>
        <translation>布局</translation>
    </message>
    <message>
        <source>Shortcuts</source>
        <translation>快捷键</translation>
    </message>
    <message>
        <source>Hidden Apps</source>
        <translation>隐藏的应用</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Launch at Login</source>
        <translation>登录时启动</translation>
    </message>
    <message>
        <source>Launch in Full-screen Mode</source>
        <translation>以全屏模式启动</translation>
    </message>
    <message>
        <source>Page Swipe Distance Threshold</source>
        <translation>翻页滑动距离阈值</translation>
    </message>
    <message>
        <source>%d px</source>
        <translation>%d 像素</translation>
    </message>
    <message>
        <source>Pinch Gesture</source>
        <translation>捏合手势</translation>
    </message>
    <message>
        <source>Pinch to show/hide</source>
        <translation>捏合以显示/隐藏</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>已停用</translation>
    </message>
    <message>
        <source>3 Fingers</source>
        <translation>三指</translation>
    </message>
    <message>
        <source>4 Fingers</source>
        <translation>四指</translation>
    </message>
    <message>
        <source>5 Fingers</source>
        <translation>五指</translation>
    </message>
    <message>
        <source>Hot Corner</source>
        <translation>触发角</translation>
    </message>
    <message>
        <source>Screen Corners</source>
        <translation>屏幕角落</translation>
    </message>
    <message>
        <source>Accessibility Permission</source>
        <translation>辅助功能权限</translation>
    </message>
    <message>
        <source>Not Granted</source>
        <translation>未授权</translation>
    </message>
    <message>
        <source>Open Settings…</source>
        <translation>打开设置…</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>检查更新</translation>
    </message>
    <message>
        <source>Show/Hide Quillspan</source>
        <translation>显示/隐藏 Quillspan</translation>
    </message>
    <message>
        <source>Next Page</source>
        <translation>下一页</translation>
    </message>
    <message>
        <source>Previous Page</source>
        <translation>上一页</translation>
    </message>
    <message>
        <source>Select Layout</source>
        <translation>选择布局</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>Reset all app layouts and positions</source>
        <translation>重置所有应用的布局和位置</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>Import layout from macOS Launchpad database</source>
        <translation>从 macOS 启动台数据库导入布局</translation>
    </message>
    <message>
        <source>Reset Layout</source>
        <translation>重置布局</translation>
    </message>
    <message>
        <source>This will reset all app layouts and positions. Continue?</source>
        <translation>这将重置所有应用的布局和位置。是否继续？</translation>
    </message>
    <message>
        <source>Reset Successful</source>
        <translation>重置成功</translation>
    </message>
    <message>
        <source>Layout has been reinitialized</source>
        <translation>布局已重新初始化</translation>
    </message>
    <message>
        <source>Reset Failed</source>
        <translation>重置失败</translation>
    </message>
    <message>
        <source>Import macOS Layout</source>
        <translation>导入 macOS 布局</translation>
    </message>
    <message>
        <source>This will import layout from system Launchpad database and overwrite current layout. Continue?</source>
        <translation>这将从系统启动台数据库导入布局并覆盖当前布局。是否继续？</translation>
    </message>
    <message>
        <source>Import Successful</source>
        <translation>导入成功</translation>
    </message>
    <message>
        <source>Layout imported from system</source>
        <translation>已从系统导入布局</translation>
    </message>
    <message>
        <source>Import Failed</source>
        <translation>导入失败</translation>
    </message>
    <message>
        <source>Show Hidden Apps in Search Results</source>
        <translation>在搜索结果中显示隐藏的应用</translation>
    </message>
    <message>
        <source>Hidden apps are removed from Quillspan. Show an app to add it back to the last page.</source>
        <translation>隐藏的应用已从 Quillspan 中移除。显示某个应用即可将其重新添加到最后一页。</translation>
    </message>
    <message>
        <source>No hidden apps</source>
        <translation>没有隐藏的应用</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Reveal in Finder</source>
        <translation>在访达中显示</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隐藏</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Delete %@?</source>
        <translation>删除 %@？</translation>
    </message>
    <message>
        <source>The app will be permanently deleted from disk. This action cannot be undone.</source>
        <translation>该应用将从磁盘中永久删除。此操作无法撤销。</translation>
    </message>
    <message>
        <source>Delete Failed</source>
        <translation>删除失败</translation>
    </message>
    <message>
        <source>Could not delete %@.
%@</source>
        <translation>无法删除 %@。
%@</translation>
    </message>
    <message>
        <source>The app could not be deleted.</source>
        <translation>无法删除该应用。</translation>
    </message>
    <message>
        <source>The app could not be verified on disk.</source>
        <translation>无法在磁盘上验证该应用。</translation>
    </message>
    <message>
        <source>Layout Not Saved</source>
        <translation>布局未保存</translation>
    </message>
    <message>
        <source>Layout Not Read</source>
        <translation>布局未读取</translation>
    </message>
    <message>
        <source>The saved layout could not be read and was kept as &quot;%@&quot;.</source>
        <translation>无法读取已保存的布局，它已保留为“%@”。</translation>
    </message>
    <message>
        <source>Layout File Kept Aside</source>
        <translation>布局文件已另行保留</translation>
    </message>
    <message>
        <source>A layout found in place of the one shown was kept whole as &quot;%@&quot;; it can be put back in its place.</source>
        <translation>在所显示布局的位置上找到的布局已完整保留为“%@”；可以将其放回原处。</translation>
    </message>
    <message>
        <source>Layout and Settings Not Read</source>
        <translation>布局和设置未读取</translation>
    </message>
    <message>
        <source>The saved settings were damaged and were kept as &quot;%@&quot;.</source>
        <translation>已保存的设置已损坏，它们已保留为“%@”。</translation>
    </message>
    <message>
        <source>%@ was deleted, but Quillspan could not save the updated layout.
%@</source>
        <translation>%@ 已删除，但 Quillspan 无法保存更新后的布局。
%@</translation>
    </message>
    <message>
        <source>Settings Not Saved</source>
        <translation>设置未保存</translation>
    </message>
    <message>
        <source>Layout and Settings Not Saved</source>
        <translation>布局和设置未保存</translation>
    </message>
    <message>
        <source>Settings Not Read</source>
        <translation>设置未读取</translation>
    </message>
    <message>
        <source>Layout Not Saved, Settings Not Read</source>
        <translation>布局未保存，设置未读取</translation>
    </message>
    <message>
        <source>%@
Until Quillspan can read this file, it shows the default settings and writes nothing over it; your changes are saved once it can.</source>
        <translation>%@
在 Quillspan 能读取此文件之前，它显示默认设置，并且不会覆盖该文件；能读取时会保存你的更改。</translation>
    </message>
    <message>
        <source>%@
Quillspan keeps trying to save your changes.</source>
        <translation>%@
Quillspan 会继续尝试保存你的更改。</translation>
    </message>
    <message>
        <source>Quillspan could not save the layout as it quit: changes since the last successful save are lost.
%@</source>
        <translation>Quillspan 退出时无法保存布局：上次成功保存之后的更改已丢失。
%@</translation>
    </message>
    <message>
        <source>Quillspan could not save the settings as it quit: changes since the last successful save are lost.
%@</source>
        <translation>Quillspan 退出时无法保存设置：上次成功保存之后的更改已丢失。
%@</translation>
    </message>
    <message>
        <source>System App Not Supported</source>
        <translation>不支持系统应用</translation>
    </message>
    <message>
        <source>System apps cannot be deleted.</source>
        <translation>系统应用无法删除。</translation>
    </message>
    <message>
        <source>App Not Found</source>
        <translation>未找到应用</translation>
    </message>
    <message>
        <source>The app could not be located on disk.</source>
        <translation>无法在磁盘上找到该应用。</translation>
    </message>
    <message>
        <source>Promotion</source>
        <translation>推荐</translation>
    </message>
    <message>
        <source>Completely uninstall apps and leftover files</source>
        <translation>彻底卸载应用及残留文件</translation>
    </message>
    <message>
        <source>Get Zentrova Brisk on the Mac App Store</source>
        <translation>在 Mac App Store 获取 Zentrova Brisk</translation>
    </message>
    <message>
        <source>View</source>
        <translation>查看</translation>
    </message>
    <message>
        <source>Do not show this banner again</source>
        <translation>不再显示此横幅</translation>
    </message>
    <message>
        <source>Welcome to %@</source>
        <translation>欢迎使用 %@</translation>
    </message>
    <message>
        <source>A brand new app launching experience
Make your workflow more efficient</source>
        <translation>全新的应用启动体验
让您的工作流程更加高效</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Powerful Features</source>
        <translation>强大功能</translation>
    </message>
    <message>
        <source>Explore the convenience Quillspan brings to you</source>
        <translation>探索 Quillspan 为您带来的便利</translation>
    </message>
    <message>
        <source>Quick Launch</source>
        <translation>快速启动</translation>
    </message>
    <message>
        <source>Access all your apps with one click</source>
        <translation>一键访问所有应用</translation>
    </message>
    <message>
        <source>Smart Grouping</source>
        <translation>智能分组</translation>
    </message>
    <message>
        <source>Organize your apps with custom folders</source>
        <translation>使用自定义文件夹整理应用</translation>
    </message>
    <message>
        <source>Efficient Search</source>
        <translation>高效搜索</translation>
    </message>
    <message>
        <source>Quickly find the app you need</source>
        <translation>快速找到所需的应用</translation>
    </message>
    <message>
        <source>Personalization</source>
        <translation>个性化</translation>
    </message>
    <message>
        <source>Customize layout and appearance settings</source>
        <translation>自定义布局和外观设置</translation>
    </message>
    <message>
        <source>All Set!</source>
        <translation>一切就绪！</translation>
    </message>
    <message>
        <source>Setup complete, you can now start using Quillspan
Enjoy the new app launching experience</source>
        <translation>设置完成，现在可以开始使用 Quillspan
尽享全新的应用启动体验</translation>
    </message>
    <message>
        <source>Start Using</source>
        <translation>开始使用</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>Build</source>
        <translation>构建</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>访问网站</translation>
    </message>
    <message>
        <source>Acknowledgements</source>
        <translation>致谢</translation>
    </message>
    <message>
        <source>Copyright © 2025 Zentrova. All rights reserved.</source>
        <translation>版权所有 © 2025 Zentrova。保留所有权利。</translation>
    </message>
    <message>
        <source>Default Layout Used</source>
        <translation>已使用默认布局</translation>
    </message>
    <message>
        <source>The macOS Launchpad database could not be read, so the default layout was used.</source>
        <translation>无法读取 macOS 启动台数据库，因此已使用默认布局。</translation>
    </message>
    <message>
        <source>This build of Quillspan gets its updates from the system&apos;s package manager.</source>
        <translation>此版本的 Quillspan 通过系统的软件包管理器获取更新。</translation>
    </message>
    <message>
        <source>Updates for this build are published at %@.</source>
        <translation>此版本的更新发布于 %@。</translation>
    </message>
    <message>
        <source>Business</source>
        <comment>App category</comment>
        <translation>商务</translation>
    </message>
    <message>
        <source>Developer</source>
        <comment>App category</comment>
        <translation>开发工具</translation>
    </message>
    <message>
        <source>Education</source>
        <comment>App category</comment>
        <translation>教育</translation>
    </message>
    <message>
        <source>Entertainment</source>
        <comment>App category</comment>
        <translation>娱乐</translation>
    </message>
    <message>
        <source>Finance</source>
        <comment>App category</comment>
        <translation>财务</translation>
    </message>
    <message>
        <source>Games</source>
        <comment>App category</comment>
        <translation>游戏</translation>
    </message>
    <message>
        <source>Graphics</source>
        <comment>App category</comment>
        <translation>图形</translation>
    </message>
    <message>
        <source>Health &amp; Fitness</source>
        <comment>App category</comment>
        <translation>健康与健身</translation>
    </message>
    <message>
        <source>Lifestyle</source>
        <comment>App category</comment>
        <translation>生活</translation>
    </message>
    <message>
        <source>Medical</source>
        <comment>App category</comment>
        <translation>医疗</translation>
    </message>
    <message>
        <source>Music</source>
        <comment>App category</comment>
        <translation>音乐</translation>
    </message>
    <message>
        <source>News</source>
        <comment>App category</comment>
        <translation>新闻</translation>
    </message>
    <message>
        <source>Photography</source>
        <comment>App category</comment>
        <translation>摄影</translation>
    </message>
    <message>
        <source>Productivity</source>
        <comment>App category</comment>
        <translation>效率</translation>
    </message>
    <message>
        <source>Reference</source>
        <comment>App category</comment>
        <translation>参考</translation>
    </message>
    <message>
        <source>Social</source>
        <comment>App category</comment>
        <translation>社交</translation>
    </message>
    <message>
        <source>Sports</source>
        <comment>App category</comment>
        <translation>体育</translation>
    </message>
    <message>
        <source>Travel</source>
        <comment>App category</comment>
        <translation>旅游</translation>
    </message>
    <message>
        <source>Utilities</source>
        <comment>App category</comment>
        <translation>实用工具</translation>
    </message>
    <message>
        <source>Video</source>
        <comment>App category</comment>
        <translation>视频</translation>
    </message>
    <message>
        <source>Weather</source>
        <comment>App category</comment>
        <translation>天气</translation>
    </message>
</context>
</TS>
