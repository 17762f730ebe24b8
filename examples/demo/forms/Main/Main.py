# 主窗体脚本：按下“启动”后更新状态标签。
class Main(Form):
    def start_click(self):
        self.state.text = "运行中"
