# 详情窗体：显示水池的说明和当前液位。
class Detail(Form):
    def btnClose_click(self):
        self.close()
