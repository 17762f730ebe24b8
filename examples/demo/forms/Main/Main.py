# 主窗体脚本：启动、停止水泵，写入液位设定值，打开详情窗体。
# Station 是 objects/objects.fm 里的仿真设备；写它的点位要经过写入闸门。
class Main(Form):
    def btnStart_click(self):
        Station.run = True
        Station.pressure = 0.58
        self.state.text = "运行中"
        print("水泵已启动")

    def btnStop_click(self):
        Station.run = False
        Station.pressure = 0.12
        self.state.text = "已停止"
        print("水泵已停止")

    def btnWrite_click(self):
        try:
            value = float(self.txtSetpoint.text)
        except ValueError:
            message_dialog("设定值必须是数字", "warning", ["ok"])
            return
        if value < 0 or value > 5:
            message_dialog("设定值要在 0 到 5 m 之间", "warning", ["ok"])
            return
        Station.setpoint = value
        self.state.text = "设定值已写入"
        print("设定值已写入：" + str(value))

    def btnDetail_click(self):
        Detail.show()
