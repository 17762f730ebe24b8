# 主窗体脚本：按下“启动”后更新状态标签。
def start_click():
    state.text = "运行中"
